// dump_workbook FILE: the cells of every worksheet as the suite's readers see them, one line per
// filled cell ("sheet<TAB>row<TAB>column<TAB>value", 0-based), after a line "#sheet<TAB>name" for
// each worksheet; or "#refused<TAB>message". Values in normal form: N:number to 15 significant
// digits, S:text, B:1/0, D:yyyy-mm-dd+seconds of the day, T:seconds of the day (a time alone).
// Tabs, newlines and backslashes in texts are escaped as \t, \n, \\. Used by bench/corpus_check.py.

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cstdio>

#include "jury/conversion/workbookreaders.h"

namespace {

QByteArray escaped(const QString &text) {
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    return out;
}

QByteArray normal(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Double: {
            char text[64];
            std::snprintf(text, sizeof text, "N:%.15g", value.toDouble());
            return text;
        }
        case QMetaType::Bool:
            return value.toBool() ? "B:1" : "B:0";
        case QMetaType::QDate:
            return "D:" + value.toDate().toString(Qt::ISODate).toLatin1() + "+0";
        case QMetaType::QTime:
            return "T:" +
                   QByteArray::number(qRound(value.toTime().msecsSinceStartOfDay() / 1000.0));
        case QMetaType::QDateTime: {
            const QDateTime stamp = value.toDateTime();
            return "D:" + stamp.date().toString(Qt::ISODate).toLatin1() + "+" +
                   QByteArray::number(qRound(stamp.time().msecsSinceStartOfDay() / 1000.0));
        }
        default:
            return "S:" + escaped(value.toString());
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_workbook FILE\n");
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("#refused\tcannot open\n");
        return 0;
    }
    const QByteArray contents = file.readAll();
    QString error;
    std::optional<WorkbookReaders::Sheets> sheets;
    sheets = WorkbookReaders::readByName(contents, path, &error);
    if (!sheets) {
        std::printf("#refused\t%s\n", escaped(error).constData());
        return 0;
    }
    QByteArray out;
    for (int s = 0; s < sheets->size(); ++s) {
        const RawSheet &sheet = sheets->at(s);
        out += "#sheet\t" + escaped(sheet.name) + '\n';
        for (int r = 0; r < sheet.cells.size(); ++r) {
            for (int c = 0; c < sheet.cells[r].size(); ++c) {
                const QVariant &cell = sheet.cells[r][c];
                if (cell.isNull() ||
                    (cell.typeId() == QMetaType::QString && cell.toString().isEmpty()))
                    continue;
                out += QByteArray::number(s) + '\t' + QByteArray::number(r) + '\t' +
                       QByteArray::number(c) + '\t' + normal(cell) + '\n';
            }
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
