// Running FreeXL in a helper process and passing its sheets back.

#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTime>
#include <QtEndian>
#include <cstring>

#include "jury/conversion/workbookreaders.h"

namespace WorkbookReaders {

// File name of the helper program, looked up next to the application when no path was set with
// setXlsHelper().
const char *const XlsHelperName = "jury-xlsread";

namespace {

// Function-local statics hold the helper settings for the whole process; an empty path means the
// default location.
QString &helperPath() {
    static QString path;
    return path;
}

int &helperTimeout() {
    static int timeout = XlsTimeoutMs;
    return timeout;
}

// Written first and checked first by decodeSheets(), so output that is not in this layout is
// rejected before anything else is read.
constexpr quint32 Magic = 0x4a58534d;  // "JXSM"

// The helper's output: after the magic number and a status byte, either the error text or the
// sheets, each with its name and rows, each row with its width and cells. A cell is a kind byte
// and its value; strings are their UTF-16 units. Numbers are little-endian.
enum CellKind : quint8 { Empty, Number, Text, Boolean, Date, Time, DateTime, Other };

// Appends values to bytes in the layout described above, with every number stored little-endian
// whatever the host's byte order, so that the writer and Reader agree.
class Writer {
public:
    QByteArray bytes;
    template <typename T>
    void put(T value) {
        const T little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&little), sizeof little);
    }
    // A string is its UTF-16 unit count, not its byte count, followed by the units: "ab" gives 2
    // and then four bytes. A little-endian host copies the units in one step; any other host swaps
    // each unit.
    void put(const QString &text) {
        put(quint32(text.size()));
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        } else {
            for (const QChar c : text)
                put(quint16(c.unicode()));
        }
    }
    // Common kinds get compact encodings. Any other type, an invalid date or time, or a datetime
    // not in local time falls through to Other.
    void put(const QVariant &cell) {
        switch (cell.typeId()) {
            case QMetaType::UnknownType:
                put(quint8(Empty));
                return;
            case QMetaType::Double:
                put(quint8(Number));
                put(cell.toDouble());
                return;
            case QMetaType::QString:
                put(quint8(Text));
                put(*static_cast<const QString *>(cell.constData()));
                return;
            case QMetaType::Bool:
                put(quint8(Boolean));
                put(quint8(cell.toBool()));
                return;
            case QMetaType::QDate:
                // Dates travel as Julian day numbers, which Reader turns back with
                // QDate::fromJulianDay.
                if (cell.toDate().isValid()) {
                    put(quint8(Date));
                    put(qint64(cell.toDate().toJulianDay()));
                    return;
                }
                break;
            case QMetaType::QTime:
                if (cell.toTime().isValid()) {
                    put(quint8(Time));
                    put(qint32(cell.toTime().msecsSinceStartOfDay()));
                    return;
                }
                break;
            case QMetaType::QDateTime: {
                const QDateTime stamp = cell.toDateTime();
                // Only local-time stamps are encoded directly, because Reader rebuilds a QDateTime
                // from date and time alone, which gives local time; other stamps keep their time
                // spec by going through QDataStream.
                if (stamp.isValid() && stamp.timeSpec() == Qt::LocalTime) {
                    put(quint8(DateTime));
                    put(qint64(stamp.date().toJulianDay()));
                    put(qint32(stamp.time().msecsSinceStartOfDay()));
                    return;
                }
                break;
            }
            default:
                break;
        }
        // QDataStream is pinned to one version so both sides read the variant the same way, and
        // the payload is prefixed with its byte count so Reader can bound it.
        QByteArray other;
        QDataStream out(&other, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << cell;
        put(quint8(Other));
        put(quint32(other.size()));
        bytes.append(other);
    }
};

// Reads what Writer wrote; every read is checked against the end, and a failed one stops all
// further reads.
class Reader {
public:
    // Reads straight from the array's buffer without copying, so the array must outlive the
    // Reader.
    explicit Reader(const QByteArray &bytes) : m_data(bytes.constData()), m_left(bytes.size()) {}
    bool ok() const { return m_ok; }
    qsizetype left() const { return m_left; }
    void fail() { m_ok = false; }
    template <typename T>
    T get() {
        T value{};
        if (!take(sizeof value))
            return value;
        std::memcpy(&value, m_data - sizeof value, sizeof value);
        return qFromLittleEndian(value);
    }
    QString getText() {
        const quint32 size = get<quint32>();
        // The length is checked against the bytes left before the string is allocated, so a
        // corrupt count near four billion cannot request gigabytes; the product is taken in 64
        // bits to avoid overflow.
        if (!m_ok || qint64(size) * 2 > m_left) {
            fail();
            return QString();
        }
        QString text(qsizetype(size), Qt::Uninitialized);
        std::memcpy(text.data(), m_data, size_t(size) * 2);
        if (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
            for (QChar &c : text)
                c = QChar(qFromLittleEndian(c.unicode()));
        }
        // The units are copied first and only then consumed; this take() cannot fail because the
        // size was already checked.
        take(qsizetype(size) * 2);
        return text;
    }
    // Reads the kind byte and then the value Writer wrote for it. An unknown kind byte or an
    // invalid date or time marks the stream failed, although a value is still returned.
    QVariant getCell() {
        switch (get<quint8>()) {
            case Empty:
                return QVariant();
            case Number:
                return get<double>();
            case Text:
                return getText();
            case Boolean:
                return get<quint8>() != 0;
            case Date:
                return validOrFail(QDate::fromJulianDay(get<qint64>()));
            case Time:
                return validOrFail(QTime::fromMSecsSinceStartOfDay(get<qint32>()));
            case DateTime: {
                const QDate date = QDate::fromJulianDay(get<qint64>());
                const QTime time = QTime::fromMSecsSinceStartOfDay(get<qint32>());
                return validOrFail(QDateTime(date, time));
            }
            case Other: {
                const quint32 size = get<quint32>();
                if (!m_ok || qint64(size) > m_left) {
                    fail();
                    return QVariant();
                }
                // fromRawData wraps the remaining bytes without copying, and the view is limited
                // to size so QDataStream cannot read past the payload; take(size) then skips the
                // whole payload even if the stream used less of it.
                QDataStream in(QByteArray::fromRawData(m_data, qsizetype(size)));
                in.setVersion(QDataStream::Qt_6_4);
                QVariant cell;
                in >> cell;
                if (in.status() != QDataStream::Ok)
                    fail();
                take(size);
                return cell;
            }
            default:
                fail();
                return QVariant();
        }
    }

private:
    // The only place the position moves; it refuses counts past the end and, once failed, every
    // later count.
    bool take(qsizetype count) {
        if (!m_ok || count > m_left) {
            m_ok = false;
            return false;
        }
        m_data += count;
        m_left -= count;
        return true;
    }
    template <typename T>
    QVariant validOrFail(const T &value) {
        if (!value.isValid())
            fail();
        return value;
    }
    const char *m_data;
    qsizetype m_left;
    bool m_ok = true;
};

}  // namespace

// Affects every later readXls call in the process; an empty path falls back to the helper beside
// the application.
void setXlsHelper(const QString &path, int timeoutMs) {
    helperPath() = path;
    helperTimeout() = timeoutMs;
}

// Layout: magic, then status 1 and the sheets, or status 0 and the error text. Sheet, row and cell
// counts come before their contents so the reader can bound them first.
QByteArray encodeSheets(const std::optional<Sheets> &sheets, const QString &error) {
    Writer out;
    out.put(Magic);
    out.put(quint8(bool(sheets)));
    if (!sheets) {
        out.put(error);
        return out.bytes;
    }
    out.put(quint32(sheets->size()));
    for (const RawSheet &sheet : *sheets) {
        out.put(sheet.name);
        out.put(quint32(sheet.cells.size()));
        for (const QVector<QVariant> &row : sheet.cells) {
            out.put(quint32(row.size()));
            for (const QVariant &cell : row)
                out.put(cell);
        }
    }
    return out.bytes;
}

// The magic and status byte are checked before anything else is read. Status 0 means the helper
// failed, and its text is passed on, or a generic text when that is empty.
std::optional<Sheets> decodeSheets(const QByteArray &bytes, QString *error) {
    Reader in(bytes);
    const quint32 magic = in.get<quint32>();
    const quint8 ok = in.get<quint8>();
    if (magic != Magic || !in.ok() || ok > 1) {
        *error = damagedText(QStringLiteral("读取程序没有给出结果"));
        return std::nullopt;
    }
    if (!ok) {
        *error = in.getText();
        if (error->isEmpty())
            *error = damagedText(QStringLiteral("读取程序没有给出原因"));
        return std::nullopt;
    }
    const quint32 sheetCount = in.get<quint32>();
    Sheets sheets;
    qint64 cells = 0;
    for (quint32 s = 0; s < sheetCount && in.ok(); ++s) {
        RawSheet sheet;
        sheet.name = in.getText();
        const quint32 rows = in.get<quint32>();
        // Each row takes at least four bytes.
        if (rows > quint32(MaxRows) || qint64(rows) * 4 > in.left()) {
            in.fail();
            break;
        }
        // The resize happens only after the bound above, so a bogus row count cannot allocate more
        // rows than the remaining output could hold.
        sheet.cells.resize(qsizetype(rows));
        for (quint32 r = 0; r < rows && in.ok(); ++r) {
            const quint32 width = in.get<quint32>();
            // Each cell takes at least its kind byte, hence width is compared with the bytes left;
            // the running total keeps all sheets together within MaxCells.
            if (width > quint32(MaxColumns) || (cells += width) > MaxCells ||
                qint64(width) > in.left()) {
                in.fail();
                break;
            }
            QVector<QVariant> &row = sheet.cells[r];
            row.reserve(qsizetype(width));
            for (quint32 c = 0; c < width && in.ok(); ++c)
                row.append(in.getCell());
        }
        // A sheet cut short by a failure is still appended, but the check below rejects the whole
        // result.
        sheets.append(std::move(sheet));
    }
    // Success needs every read to have worked, every byte to be consumed and the announced number
    // of sheets to be read, so both truncated output and trailing bytes fail.
    if (!in.ok() || in.left() != 0 || quint32(sheets.size()) != sheetCount) {
        *error = damagedText(QStringLiteral("读取程序的结果不完整"));
        return std::nullopt;
    }
    return sheets;
}

// Reads the workbook in a separate process, so a crash while reading ends only the helper. The
// helper gets the path as its one argument, and its standard output is decoded with
// decodeSheets().
std::optional<Sheets> readXls(const QString &path, QString *error) {
    QString program = helperPath();
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                  QLatin1String(XlsHelperName);
    // Checked before starting, so a missing helper gives a reinstall message rather than a start
    // error.
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("找不到读取.xls文件的程序“%1”，请重新安装本系统。")
                     .arg(QLatin1String(XlsHelperName));
        return std::nullopt;
    }
    QProcess helper;
    helper.setProgram(program);
    helper.setArguments({path});
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard input is the null device, so the helper never waits on input from this process.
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
    // Waits in 200 ms steps and checks the overall limit between them, draining both output
    // channels each time so neither pipe fills; standard error is read only to be discarded.
    while (helper.state() != QProcess::NotRunning) {
        if (clock.elapsed() > helperTimeout()) {
            // After the kill, the process gets up to five seconds to end before the timeout error
            // is returned.
            helper.kill();
            helper.waitForFinished(5'000);
            *error = damagedText(QStringLiteral("读取超时"));
            return std::nullopt;
        }
        helper.waitForReadyRead(200);
        output += helper.readAllStandardOutput();
        helper.readAllStandardError();
    }
    // Picks up output written between the last read in the loop and the helper's exit.
    output += helper.readAllStandardOutput();
    // A crash or a nonzero exit code discards whatever output arrived, even if it looks complete.
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        // FreeXL gave up on the file in a way that would have ended this program.
        *error = damagedText(QStringLiteral("文件结构异常"));
        return std::nullopt;
    }
    return decodeSheets(output, error);
}

}  // namespace WorkbookReaders
