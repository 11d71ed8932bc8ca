// Running FreeXL in a helper process and passing its sheets back.

#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTime>

#include "jury/conversion/workbookreaders.h"

namespace WorkbookReaders {

const char *const XlsHelperName = "jury-xlsread";

namespace {

QString &helperPath() {
    static QString path;
    return path;
}

int &helperTimeout() {
    static int timeout = XlsTimeoutMs;
    return timeout;
}

constexpr quint32 Magic = 0x4a58534c;  // "JXSL"

}  // namespace

void setXlsHelper(const QString &path, int timeoutMs) {
    helperPath() = path;
    helperTimeout() = timeoutMs;
}

QByteArray encodeSheets(const std::optional<Sheets> &sheets, const QString &error) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << Magic << bool(sheets);
    if (!sheets) {
        out << error;
        return bytes;
    }
    out << qint32(sheets->size());
    for (const RawSheet &sheet : *sheets) {
        out << sheet.name << qint32(sheet.cells.size());
        for (const QVector<QVariant> &row : sheet.cells) {
            out << qint32(row.size());
            for (const QVariant &cell : row)
                out << cell;
        }
    }
    return bytes;
}

std::optional<Sheets> decodeSheets(const QByteArray &bytes, QString *error) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    bool ok = false;
    in >> magic >> ok;
    if (magic != Magic || in.status() != QDataStream::Ok) {
        *error = damagedText(QStringLiteral("读取程序没有给出结果"));
        return std::nullopt;
    }
    if (!ok) {
        in >> *error;
        if (error->isEmpty())
            *error = damagedText(QStringLiteral("读取程序没有给出原因"));
        return std::nullopt;
    }
    qint32 sheetCount = 0;
    in >> sheetCount;
    Sheets sheets;
    qint64 cells = 0;
    for (qint32 s = 0; s < sheetCount && in.status() == QDataStream::Ok; ++s) {
        RawSheet sheet;
        qint32 rows = 0;
        in >> sheet.name >> rows;
        if (rows < 0 || rows > MaxRows)
            break;
        sheet.cells.resize(rows);
        for (qint32 r = 0; r < rows && in.status() == QDataStream::Ok; ++r) {
            qint32 width = 0;
            in >> width;
            if (width < 0 || width > MaxColumns || (cells += width) > MaxCells) {
                in.setStatus(QDataStream::ReadCorruptData);
                break;
            }
            sheet.cells[r].resize(width);
            for (qint32 c = 0; c < width; ++c)
                in >> sheet.cells[r][c];
        }
        sheets.append(std::move(sheet));
    }
    if (in.status() != QDataStream::Ok || sheets.size() != sheetCount) {
        *error = damagedText(QStringLiteral("读取程序的结果不完整"));
        return std::nullopt;
    }
    return sheets;
}

std::optional<Sheets> readXls(const QString &path, QString *error) {
    QString program = helperPath();
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                  QLatin1String(XlsHelperName);
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("找不到读取.xls文件的程序“%1”，请重新安装本系统。")
                     .arg(QLatin1String(XlsHelperName));
        return std::nullopt;
    }
    QProcess helper;
    helper.setProgram(program);
    helper.setArguments({path});
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.start();
    if (!helper.waitForStarted(10'000)) {
        *error = QStringLiteral("无法启动读取.xls文件的程序：%1").arg(helper.errorString());
        return std::nullopt;
    }
    // The output is collected while the helper runs, so a large workbook cannot block its pipe.
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (helper.state() != QProcess::NotRunning) {
        if (clock.elapsed() > helperTimeout()) {
            helper.kill();
            helper.waitForFinished(5'000);
            *error = damagedText(QStringLiteral("读取超时"));
            return std::nullopt;
        }
        helper.waitForReadyRead(200);
        output += helper.readAllStandardOutput();
        helper.readAllStandardError();
    }
    output += helper.readAllStandardOutput();
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        // FreeXL gave up on the file in a way that would have ended this program.
        *error = damagedText(QStringLiteral("文件结构异常"));
        return std::nullopt;
    }
    return decodeSheets(output, error);
}

}  // namespace WorkbookReaders
