// Times the conversion of a 32,767-row, 3-column workbook (.xls, .xlsx and .ods) into a review
// database against, in the same run, the sqlite3 command-line tool importing the same rows as CSV
// (the limit: target ratio ≤ 3) and LibreOffice converting the same workbook to CSV (a peer:
// target at least 10 times slower than the conversion; skipped with a message where LibreOffice
// is not installed). Each format is timed warm (the median of repeated conversions in this
// process) and cold (one conversion in a new process, against one sqlite3 run).
//   bench_conversion                 the benchmark
//   bench_conversion --once FILE DB  one conversion (the cold run)
//   bench_conversion --write DIR     the workbooks and CSV into DIR, for profiling --once

#include <xlsxwriter.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/benchsupport.h"
#include "jury/conversion/convertspreadsheet.h"
#include "jury/conversion/spreadsheetsource.h"
#include "jury/reviewdb/evaluate.h"
#include "shared/desktop/messageboxes.h"

namespace {

// Each workbook holds these rows plus one heading row; convert() demands that exactly this many
// rows, not counting the heading, are appended.
constexpr int Rows = BenchItemCount;
// Used for both the warm and the cold loops of each format, and the number of ratios whose median
// is reported.
constexpr int Rounds = 5;

// Counts what would have been shown and answers every question with yes, so a conversion never
// stops for a user.
class SilentBoxes : public MessageBoxes {
public:
    int shown = 0;
    void show(Icon, const QString &, const QString &) override { ++shown; }
    bool ask(Icon, const QString &, const QString &, bool) override { return true; }
};

// Distinct for every row, numbered from 1: row i = 0 is 第1号.
QString nameOf(int i) {
    return QStringLiteral("第%1号参评论文：现场评审系统的设计与实现").arg(i + 1);
}
// Cycles through 997 names, so rows 0 and 997 both get 作者0.
QString publisherOf(int i) {
    return QStringLiteral("作者%1").arg(i % 997);
}
// Parsed as 80 + (i % 20) * 0.5: scores from 80 to 89.5 in steps of 0.5, e.g. i = 7 gives 83.5.
double priorOf(int i) {
    return 80 + i % 20 * 0.5;
}

// Fields are joined with bare commas and no quoting; the generated texts use the full-width colon
// and hold no comma or quote.
bool writeCsv(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The same three headings that convert() maps and that the sqlite3 table's columns use;
    // `.import --skip 1` drops this line.
    file.write("项目名称,发布者,初审分\n");
    for (int i = 0; i < Rows; ++i)
        file.write(QStringLiteral("%1,%2,%3\n")
                       .arg(nameOf(i), publisherOf(i), QString::number(priorOf(i)))
                       .toUtf8());
    return true;
}

// Row 0 holds the headings and data rows start at 1; the score goes in as a number cell, not as
// text.
bool writeXlsx(const QString &path) {
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "评审项目");
    worksheet_write_string(sheet, 0, 0, "项目名称", nullptr);
    worksheet_write_string(sheet, 0, 1, "发布者", nullptr);
    worksheet_write_string(sheet, 0, 2, "初审分", nullptr);
    for (int i = 0; i < Rows; ++i) {
        worksheet_write_string(sheet, lxw_row_t(i + 1), 0, nameOf(i).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, lxw_row_t(i + 1), 1, publisherOf(i).toUtf8().constData(),
                               nullptr);
        worksheet_write_number(sheet, lxw_row_t(i + 1), 2, priorOf(i), nullptr);
    }
    // The file is written only here, when the workbook is closed.
    return workbook_close(workbook) == LXW_NO_ERROR;
}

// The rows as an Excel 97-2003 workbook: a BIFF8 record stream (text cells as LABEL records,
// scores as NUMBER records) in a compound file of 512-byte sectors.
class LittleEndian {
public:
    // Every helper appends to `bytes`, least significant byte first.
    QByteArray bytes;
    void u8(quint8 v) { bytes.append(char(v)); }
    // The comma operator sequences the low byte before the high one.
    void u16(quint16 v) { u8(quint8(v)), u8(quint8(v >> 8)); }
    void u32(quint32 v) { u16(quint16(v)), u16(quint16(v >> 16)); }
    void f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        // The double's raw bits, low 32 bits first, then high 32 bits.
        u32(quint32(bits)), u32(quint32(bits >> 32));
    }
    // One 16-bit unit per QChar, so the counts taken with QString::size() elsewhere match the
    // units written.
    void utf16(const QString &text) {
        for (const QChar c : text)
            u16(c.unicode());
    }
    // A record is its id, a 16-bit payload length, then the payload; each payload here is at most
    // a few hundred bytes.
    void record(quint16 id, const QByteArray &data) {
        u16(id), u16(quint16(data.size()));
        bytes.append(data);
    }
};

// Row, column, a zero field, the text's length in UTF-16 units, a flag byte 1, then the UTF-16
// text. The last data row is Rows + 1 = 32768, which still fits the 16-bit row field.
QByteArray labelRecord(int row, int column, const QString &text) {
    LittleEndian r;
    r.u16(quint16(row)), r.u16(quint16(column)), r.u16(0), r.u16(quint16(text.size())), r.u8(1);
    r.utf16(text);
    return r.bytes;
}

// The sheet substream is built first because the globals' sheet entry must hold the byte offset
// where the sheet begins, which is the globals' own final size.
QByteArray workbookStream() {
    LittleEndian sheet;
    LittleEndian bof;
    bof.u16(0x0600), bof.u16(0x0010), bof.u32(0), bof.u32(0), bof.u32(0);
    sheet.record(0x0809, bof.bytes);
    const QStringList heading{QStringLiteral("项目名称"), QStringLiteral("发布者"),
                              QStringLiteral("初审分")};
    for (int c = 0; c < 3; ++c)
        sheet.record(0x0204, labelRecord(0, c, heading[c]));
    for (int i = 0; i < Rows; ++i) {
        sheet.record(0x0204, labelRecord(i + 1, 0, nameOf(i)));
        sheet.record(0x0204, labelRecord(i + 1, 1, publisherOf(i)));
        LittleEndian number;
        number.u16(quint16(i + 1)), number.u16(2), number.u16(0), number.f64(priorOf(i));
        sheet.record(0x0203, number.bytes);
    }
    sheet.record(0x000A, {});

    const QString name = QStringLiteral("评审项目");
    LittleEndian globals;
    LittleEndian globalsBof;
    globalsBof.u16(0x0600), globalsBof.u16(0x0005), globalsBof.u32(0), globalsBof.u32(0),
        globalsBof.u32(0);
    globals.record(0x0809, globalsBof.bytes);
    LittleEndian codePage;
    codePage.u16(1200);
    globals.record(0x0042, codePage.bytes);
    // Record header (4) + fixed payload (4 + 2 + 1 + 1 = 8) + the name in UTF-16; for the
    // four-character 评审项目 that is 4 + 8 + 8 = 20.
    const int sheetEntrySize = 4 + 8 + name.size() * 2;
    LittleEndian entry;
    // The offset counts the globals so far, this record and the 4-byte empty closing record after
    // it, landing on the first byte of `sheet.bytes` in the returned concatenation.
    entry.u32(quint32(globals.bytes.size() + sheetEntrySize + 4)), entry.u16(0),
        entry.u8(quint8(name.size())), entry.u8(1);
    entry.utf16(name);
    globals.record(0x0085, entry.bytes);
    globals.record(0x000A, {});
    return globals.bytes + sheet.bytes;
}

// Layout after the 512-byte header: the padded stream in sectors 0 to streamSectors - 1, then one
// directory sector, then the FAT sectors.
bool writeXls(const QString &path) {
    constexpr int Sector = 512;
    constexpr quint32 End = 0xFFFFFFFE, Free = 0xFFFFFFFF, FatSector = 0xFFFFFFFD;
    QByteArray stream = workbookStream();
    const quint32 streamSize = quint32(stream.size());
    // Pads to whole sectors; the outer modulo makes an exact multiple get no padding. A 1030-byte
    // stream gets 506 bytes and fills 3 sectors.
    stream.append(QByteArray((Sector - stream.size() % Sector) % Sector, '\0'));
    const quint32 streamSectors = quint32(stream.size() / Sector);
    // Each FAT sector holds 128 entries, which must cover the stream, the directory sector and the
    // FAT sectors themselves. For 1000 stream sectors: 7 gives 896 < 1008, 8 gives 1024 >= 1009,
    // so 8.
    quint32 fatSectors = 1;
    while (fatSectors * (Sector / 4) < streamSectors + 1 + fatSectors)
        ++fatSectors;
    // The header's 109 slots are the only place this writer records FAT sectors, so a larger FAT
    // cannot be described.
    if (fatSectors > 109)
        return false;
    const quint32 directorySector = streamSectors;

    LittleEndian header;
    header.bytes = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0');
    header.u16(0x003E), header.u16(3), header.u16(0xFFFE), header.u16(9), header.u16(6);
    header.bytes.append(QByteArray(6, '\0'));
    header.u32(0), header.u32(fatSectors), header.u32(directorySector), header.u32(0);
    header.u32(4096), header.u32(End), header.u32(0), header.u32(End), header.u32(0);
    // FAT sectors are numbered right after the directory sector; the unused slots are Free. With
    // the 76 fixed bytes above, the header is exactly 512 bytes.
    for (quint32 i = 0; i < 109; ++i)
        header.u32(i < fatSectors ? directorySector + 1 + i : Free);

    LittleEndian directory;
    // Builds one 128-byte directory entry: the name padded to 64 bytes, then its byte length
    // including the terminating null. The return value checks the 128 bytes, which a name of 32
    // units or more would break.
    auto dirEntry = [&](const QString &entryName, quint8 type, quint32 child, quint32 start,
                        quint32 size) {
        const qsizetype at = directory.bytes.size();
        directory.utf16(entryName);
        directory.bytes.append(QByteArray(64 - entryName.size() * 2, '\0'));
        directory.u16(quint16(entryName.isEmpty() ? 0 : (entryName.size() + 1) * 2));
        directory.u8(type), directory.u8(1), directory.u32(Free), directory.u32(Free);
        directory.u32(child);
        directory.bytes.append(QByteArray(36, '\0'));
        directory.u32(start), directory.u32(size), directory.u32(0);
        return directory.bytes.size() - at == 128;
    };
    // Four entries fill the one 512-byte directory sector: the root, whose child is entry 1, the
    // Workbook stream starting at sector 0 with its unpadded size, and two empty entries.
    if (!dirEntry(QStringLiteral("Root Entry"), 5, 1, End, 0) ||
        !dirEntry(QStringLiteral("Workbook"), 2, Free, 0, streamSize) ||
        !dirEntry(QString(), 0, Free, Free, 0) || !dirEntry(QString(), 0, Free, Free, 0))
        return false;

    LittleEndian fat;
    // Stream sectors chain to the next one, the last stream sector and the directory end their
    // chains, the FAT's own sectors are marked FatSector, and the rest are Free.
    for (quint32 i = 0; i < fatSectors * (Sector / 4); ++i) {
        if (i + 1 < streamSectors)
            fat.u32(i + 1);
        else if (i + 1 == streamSectors || i == directorySector)
            fat.u32(End);
        else if (i > directorySector && i <= directorySector + fatSectors)
            fat.u32(FatSector);
        else
            fat.u32(Free);
    }
    QFile file(path);
    // The written order matches the sector numbers: the header, then stream, directory and FAT.
    // The check only requires that something was written.
    return file.open(QIODevice::WriteOnly) &&
           file.write(header.bytes + stream + directory.bytes + fat.bytes) > 0;
}

// The rows as an OpenDocument spreadsheet, written as LibreOffice writes one.
bool writeOds(const QString &path) {
    // Only content.xml and mimetype go into the archive.
    QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.3\"><office:body><office:spreadsheet><table:table "
        "table:name=\"评审项目\">";
    // Values are inserted without XML escaping; the generated texts contain no `&` or `<`.
    auto text = [&](const QString &value) {
        content +=
            "<table:table-cell office:value-type=\"string\" "
            "calcext:value-type=\"string\"><text:p>" +
            value.toUtf8() + "</text:p></table:table-cell>";
    };
    content += "<table:table-row table:style-name=\"ro1\">";
    text(QStringLiteral("项目名称")), text(QStringLiteral("发布者")),
        text(QStringLiteral("初审分"));
    content += "</table:table-row>";
    for (int i = 0; i < Rows; ++i) {
        content += "<table:table-row table:style-name=\"ro1\">";
        text(nameOf(i)), text(publisherOf(i));
        // QByteArray::number gives the shortest form, e.g. "83.5" or "80", used both as the cell
        // value and as its shown text.
        const QByteArray prior = QByteArray::number(priorOf(i));
        content += "<table:table-cell office:value-type=\"float\" office:value=\"" + prior +
                   "\" calcext:value-type=\"float\"><text:p>" + prior +
                   "</text:p></table:table-cell></table:table-row>";
    }
    content += "</table:table></office:spreadsheet></office:body></office:document-content>";
    int error = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // zip_source_buffer with freep 0 does not copy its data, so this buffer and `content` must
    // stay alive until zip_close below.
    static const char mimetype[] = "application/vnd.oasis.opendocument.spreadsheet";
    zip_source_t *type = zip_source_buffer(archive, mimetype, sizeof mimetype - 1, 0);
    zip_source_t *body =
        zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
    // mimetype is added first so that it is the archive's first entry.
    const bool added = zip_file_add(archive, "mimetype", type, 0) >= 0 &&
                       zip_file_add(archive, "content.xml", body, 0) >= 0;
    // zip_close is called even when an add failed, so the archive is always released; the result
    // is true only if both adds and the close succeeded.
    return zip_close(archive) == 0 && added;
}

// Waits at most 300 s; a timeout, a crash or a non-zero exit all print the tool's stderr and count
// as failure.
bool runTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Our whole conversion: read the workbook, create the database, append every row.
bool convert(const QString &workbook, const QString &target) {
    // Removing the target makes every round create the database anew.
    QFile::remove(target);
    QString error;
    const std::unique_ptr<SpreadsheetSource> source = SpreadsheetSource::open(workbook, &error);
    if (!source) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    SpreadsheetConversion::ConversionChoice choice;
    choice.sheet = source->sheet(source->sheetNames().first());
    choice.itemNameBox = QStringLiteral("项目名称");
    choice.publisherBox = QStringLiteral("发布者");
    choice.priorScoreBox = QStringLiteral("初审分");
    choice.priorScoreType = QStringLiteral("双精度");
    choice.targetPath = target;
    choice.theme = QStringLiteral("性能测试");
    // A fresh session and fresh boxes per call, so no round sees state from an earlier one.
    ReviewSession session;
    SilentBoxes boxes;
    const auto outcome = SpreadsheetConversion::ConvertSpreadsheet(choice, session, boxes);
    // Success means every data row was appended; the heading row is not counted.
    if (outcome.appended != Rows) {
        std::fprintf(stderr, "converted %d of %d rows\n", outcome.appended, Rows);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The cold loop below starts this same binary in this mode.
    if (argc == 4 && qstrcmp(argv[1], "--once") == 0)
        return convert(QFile::decodeName(argv[2]), QFile::decodeName(argv[3])) ? 0 : 1;
    if (argc == 3 && qstrcmp(argv[1], "--write") == 0) {
        // The benchmark's workbooks into a folder, for profiling one --once conversion.
        const QDir out(QFile::decodeName(argv[2]));
        return writeCsv(out.filePath(QStringLiteral("rows.csv"))) &&
                       writeXlsx(out.filePath(QStringLiteral("rows.xlsx"))) &&
                       writeXls(out.filePath(QStringLiteral("rows.xls"))) &&
                       writeOds(out.filePath(QStringLiteral("rows.ods")))
                   ? 0
                   : 1;
    }
    // Exit code 2 for a missing sqlite3, apart from 1 for a failure and 3 for a missed target.
    const QString sqlite3 = findSqlite3Tool();
    if (sqlite3.isEmpty())
        return 2;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("rows.xlsx"));
    const QString xls = dir.filePath(QStringLiteral("rows.xls"));
    const QString ods = dir.filePath(QStringLiteral("rows.ods"));
    // LibreOffice is given a user profile inside the temporary folder, so its runs start from
    // there and not from the user's profile.
    const QString profile =
        QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile"));
    if (!writeCsv(csv) || !writeXlsx(xlsx) || !writeXls(xls) || !writeOds(ods))
        return 1;
    const QStringList workbooks{xls, xlsx, ods};
    if (soffice.isEmpty())
        std::printf("LibreOffice (soffice) is not installed: the peer comparison is skipped.\n");

    // The limit: the same rows imported as CSV into a table of the same columns.
    const QString importDb = dir.filePath(QStringLiteral("import.db"));
    // The old database is removed so every run creates the table and imports into an empty file;
    // sqlite3 runs the create statement and then the `.import` argument, in that order.
    const auto sqliteImport = [&] {
        QFile::remove(importDb);
        return runTool(
            sqlite3,
            {importDb, QStringLiteral("create table t(项目名称 text, 发布者 text, 初审分 real);"),
             QStringLiteral(".import --csv --skip 1 ") + csv + QStringLiteral(" t")});
    };

    std::printf("%d rows, 3 columns, median of %d rounds\n", Rows, Rounds);
    int missed = 0;
    for (const QString &workbook : workbooks) {
        const QString kind = QFileInfo(workbook).suffix();
        // One target path serves every round, since convert() removes it first.
        const QString target = dir.filePath(QStringLiteral("converted.mdb"));
        std::vector<double> ours, limit, peer, limitRatios, peerRatios;
        for (int round = 0; round < Rounds; ++round) {
            // A negative time from timedMs is taken as a failed run and ends the benchmark.
            const double a = timedMs([&] { return convert(workbook, target); });
            const double b = timedMs(sqliteImport);
            if (a < 0 || b < 0)
                return 1;
            ours.push_back(a);
            limit.push_back(b);
            // A ratio per round, with the median taken over rounds, so each pair of runs shares
            // the same machine load.
            limitRatios.push_back(a / b);
            if (!soffice.isEmpty()) {
                const QString out = dir.filePath(QStringLiteral("peer"));
                const double c = timedMs([&] {
                    return runTool(soffice, {profile, QStringLiteral("--headless"),
                                             QStringLiteral("--convert-to"), QStringLiteral("csv"),
                                             QStringLiteral("--outdir"), out, workbook});
                });
                if (c < 0)
                    return 1;
                peer.push_back(c);
                // Inverted: LibreOffice's time over ours, so a value of at least 10 means the
                // conversion is at least 10 times faster.
                peerRatios.push_back(c / a);
            }
        }
        const double limitRatio = median(limitRatios);
        std::printf(
            ".%s: conversion %.0f ms, sqlite3 .import %.0f ms: ratio %.2f (target <= 3) %s\n",
            qPrintable(kind), median(ours), median(limit), limitRatio,
            limitRatio <= 3 ? "met" : "MISSED");
        // Each missed target adds one, as the bool converts to 0 or 1.
        missed += limitRatio > 3;
        // Cold: one conversion in a new process, as a user's first one, against one sqlite3
        // run; the median of Rounds such pairs.
        std::vector<double> cold, coldLimit, coldRatios;
        for (int round = 0; round < Rounds; ++round) {
            // The time covers starting a new process, Qt's start-up and one conversion.
            const double a = timedMs([&] {
                return runTool(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--once"), workbook, target});
            });
            const double b = timedMs(sqliteImport);
            if (a < 0 || b < 0)
                return 1;
            cold.push_back(a);
            coldLimit.push_back(b);
            coldRatios.push_back(a / b);
        }
        const double coldRatio = median(coldRatios);
        std::printf(
            ".%s: cold conversion in a new process %.0f ms, sqlite3 .import %.0f ms: ratio %.2f "
            "(target <= 3) %s\n",
            qPrintable(kind), median(cold), median(coldLimit), coldRatio,
            coldRatio <= 3 ? "met" : "MISSED");
        missed += coldRatio > 3;
        if (!peer.empty()) {
            const double peerRatio = median(peerRatios);
            std::printf(
                ".%s: LibreOffice to CSV %.0f ms: the conversion is %.1f times faster "
                "(target >= 10) %s\n",
                qPrintable(kind), median(peer), peerRatio, peerRatio >= 10 ? "met" : "MISSED");
            missed += peerRatio < 10;
        }
    }
    // 0 when every target was met, 3 when any was missed.
    return missed == 0 ? 0 : 3;
}
