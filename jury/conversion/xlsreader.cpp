// .xls workbooks: the BIFF8 (Excel 97-2003) and BIFF5 (Excel 5.0/95) record streams inside a
// compound file, or a bare BIFF5/BIFF8 stream. Every record is checked against its length and
// the stream's end, so a damaged file gives an error text, never a read outside the file.

#include <iconv.h>

#include <QHash>
#include <QtEndian>
#include <cstring>

#include "jury/conversion/compoundfile.h"
#include "jury/conversion/workbookreaders.h"

namespace WorkbookReaders {

namespace {

// Record identifiers as they appear in the first two bytes of each record header. readGlobals and
// readSheet switch on them, and FORMULA is matched under both of its identifiers.
enum RecordId : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    Continue = 0x003C,
    FilePass = 0x002F,
    CodePage = 0x0042,
    DateMode = 0x0022,
    Format = 0x041E,
    Xf = 0x00E0,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Number = 0x0203,
    Rk = 0x027E,
    MulRk = 0x00BD,
    Label = 0x0204,
    LabelSst = 0x00FD,
    RString = 0x00D6,
    BoolErr = 0x0205,
    Formula = 0x0006,
    FormulaBiff4 = 0x0406,
    String = 0x0207,
    SharedFormula = 0x04BC,
    ArrayFormula = 0x0221,
    DataTable = 0x0236,
};

// Reads two little-endian bytes with no bounds check. Every caller first makes sure enough bytes
// remain.
quint16 u16At(const char *p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 u32At(const char *p) {
    return qFromLittleEndian<quint32>(p);
}
// Moves the eight little-endian bytes into a double with memcpy, so the bit pattern is carried
// over without a pointer cast.
double doubleAt(const char *p) {
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// readXls uses this text when the contents are neither a compound file holding a workbook stream
// nor a BIFF stream of Excel 5.0 or later.
QString notXlsText() {
    return QStringLiteral(
        "它不是Excel 97-2003工作簿（.xls），可能是其它类型的文件被改成了这个扩展名。");
}
// Given when the globals hold a FILEPASS record, or when a compound file has an EncryptedPackage
// stream but no workbook stream.
QString passwordText() {
    return QStringLiteral("文件设有打开密码（已加密）。请先在Excel中取消密码并保存，再转换。");
}

// The records of a BIFF stream one after another; CONTINUE records are kept with the record
// they continue. A record cut by the stream's end keeps the bytes that are there.
class RecordStream {
public:
    // Only a reference is kept. The QByteArray must outlive the stream, and every data view points
    // into it.
    explicit RecordStream(const QByteArray &stream) : m_stream(stream) {}
    // Sets where the next call to next() reads a header. A negative offset makes next() return
    // false at once.
    void seek(qsizetype offset) { m_next = offset; }
    bool next() {
        // A header is four bytes: the identifier and the length. With fewer than four bytes left,
        // the stream is over.
        if (m_next < 0 || m_next + 4 > m_stream.size())
            return false;
        offset = m_next;
        const char *p = m_stream.constData() + m_next;
        id = u16At(p);
        // The stated length is clipped to the bytes that remain. In a 100-byte stream, a record at
        // 90 that claims 20 bytes gets 6.
        const qsizetype length = std::min<qsizetype>(u16At(p + 2), m_stream.size() - m_next - 4);
        data = QByteArrayView(p + 4, length);
        m_next += 4 + length;
        // Any CONTINUE records start right after this record's own data. parts() walks from here
        // up to m_next.
        m_continueStart = m_next;
        // Every CONTINUE record that follows is skipped here, so the next call lands on the
        // following record. id and data describe only the first record.
        while (m_next + 4 <= m_stream.size() && u16At(m_stream.constData() + m_next) == Continue)
            m_next += 4 + std::min<qsizetype>(u16At(m_stream.constData() + m_next + 2),
                                              m_stream.size() - m_next - 4);
        return true;
    }
    // The record's data followed by the data of its CONTINUE records.
    QVector<QByteArrayView> parts() const {
        // The first view is the record's own data. Each CONTINUE body is added without its
        // four-byte header and is clipped to the stream's end, the same way next() clips it.
        QVector<QByteArrayView> all{data};
        for (qsizetype at = m_continueStart; at < m_next;) {
            const qsizetype length =
                std::min<qsizetype>(u16At(m_stream.constData() + at + 2), m_stream.size() - at - 4);
            all.append(QByteArrayView(m_stream.constData() + at + 4, length));
            at += 4 + length;
        }
        return all;
    }

    // Identifier of the current record; offset is where its header starts, and data is its body
    // alone.
    quint16 id = 0;
    qsizetype offset = 0;
    QByteArrayView data;

private:
    // Not owned. It must stay alive as long as the RecordStream and any views it handed out.
    const QByteArray &m_stream;
    // Offset of the next header, already moved past the current record's CONTINUE records.
    qsizetype m_next = 0;
    qsizetype m_continueStart = 0;
};

// Reads across a record and its CONTINUE records. Character data cut by a record boundary goes
// on after a new option byte that says whether the remaining characters are one or two bytes.
class Segments {
public:
    // The views are taken as they are and must stay valid. Reading past the last part never
    // throws: it returns zeros and clears m_ok, so callers check ok() after a sequence of reads.
    explicit Segments(QVector<QByteArrayView> parts) : m_parts(std::move(parts)) {}
    bool ok() const { return m_ok; }
    // Steps past used-up or empty parts first, so a part read to its very end does not count as
    // data left.
    bool atEnd() {
        settle();
        return m_part >= m_parts.size();
    }
    // Numbers may be split across a record boundary, so u8 simply carries on in the next part.
    // Only characters() treats a boundary specially.
    quint8 u8() {
        settle();
        if (m_part >= m_parts.size()) {
            m_ok = false;
            return 0;
        }
        return quint8(m_parts[m_part][m_at++]);
    }
    // Low byte first. The bytes 0x34 0x12 give 0x1234. The low byte is stored before the second
    // call, so the order of reads is fixed.
    quint16 u16() {
        const quint16 low = u8();
        return quint16(low | (u8() << 8));
    }
    quint32 u32() {
        const quint32 low = u16();
        return low | (quint32(u16()) << 16);
    }
    // Skips across part boundaries. Running out before count bytes are passed marks the reader
    // failed. The count is 64-bit so that runs * 4 + extension cannot overflow.
    void skip(qint64 count) {
        while (count > 0 && m_ok) {
            settle();
            if (m_part >= m_parts.size()) {
                m_ok = false;
                return;
            }
            const qint64 step = std::min<qint64>(count, m_parts[m_part].size() - m_at);
            m_at += qsizetype(step);
            count -= step;
        }
    }
    // Does not call settle(). When a part is used up, the next part's first byte is an option byte
    // that must be read here, and settle would leave it in place as if it were a character.
    QString characters(int count, bool wide) {
        QString text;
        text.reserve(count);
        while (count > 0 && m_ok) {
            // Current part finished: move to the next one and take bit 0 of its option byte as the
            // width of the remaining characters. A missing or empty next part stops the read with
            // characters still owed.
            if (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
                ++m_part;
                m_at = 0;
                if (m_part >= m_parts.size() || m_parts[m_part].isEmpty())
                    break;
                wide = (quint8(m_parts[m_part][m_at++]) & 1) != 0;
                continue;
            }
            if (m_part >= m_parts.size())
                break;
            const QByteArrayView part = m_parts[m_part];
            // Wide characters are 16-bit little-endian units, two bytes each.
            if (wide) {
                while (count > 0 && m_at + 2 <= part.size()) {
                    text.append(QChar(u16At(part.data() + m_at)));
                    m_at += 2;
                    --count;
                }
                // A lone byte at a part's end cannot start a wide character. The loop stops, and
                // the characters still owed mark the reader failed.
                if (count > 0 && m_at + 1 == part.size())
                    break;  // half a character before the record's end
            } else {
                // Narrow characters are single bytes taken as code points 0 to 255.
                while (count > 0 && m_at < part.size()) {
                    text.append(QChar(quint8(part[m_at++])));
                    --count;
                }
            }
        }
        // Characters left unread mean failure. The text read so far is still returned, and callers
        // decide through ok().
        if (count > 0)
            m_ok = false;
        return text;
    }
    // A BIFF8 string: its length (one or two bytes), option byte, run and extension counts,
    // characters, then the runs and extension data skipped.
    QString unicodeString(bool shortLength) {
        const int length = shortLength ? u8() : u16();
        const quint8 options = u8();
        const quint32 runs = (options & 0x08) ? u16() : 0;
        const quint32 extension = (options & 0x04) ? u32() : 0;
        // A header cut short gives an empty string, and no characters are read.
        if (!m_ok)
            return QString();
        QString text = characters(length, (options & 0x01) != 0);
        skip(qint64(runs) * 4 + extension);
        return text;
    }

private:
    // Moves past parts that are used up or empty, so m_part either names a part with bytes left or
    // equals the part count.
    void settle() {
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
        }
    }
    // m_part and m_at are the current part and the position in it; m_ok stays false once any read
    // has failed.
    QVector<QByteArrayView> m_parts;
    qsizetype m_part = 0;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// Text in the workbook's code page (BIFF5 and earlier); Windows-1252 unless CODEPAGE says
// otherwise.
class CodePageText {
public:
    // The iconv descriptor belongs to this object. It is closed here and before each new
    // setCodePage.
    ~CodePageText() { close(); }
    // Code page numbers without a case become "CP" followed by the number, so 1251 gives CP1251.
    // If iconv does not know the name, m_cd stays invalid and decode falls back.
    void setCodePage(int codePage) {
        close();
        QByteArray name;
        switch (codePage) {
            case 367:
                name = "ASCII";
                break;
            case 1200:
                name = "UTF-16LE";
                break;
            case 10000:
            case 32768:
                name = "MACINTOSH";
                break;
            case 32769:
                name = "CP1252";
                break;
            case 936:
                name = "GBK";
                break;
            case 950:
                name = "BIG5";
                break;
            case 1361:
                name = "JOHAB";
                break;
            case 65001:
                name = "UTF-8";
                break;
            default:
                name = "CP" + QByteArray::number(codePage);
                break;
        }
        // The output is UTF-16LE, so decode can take the output buffer as 16-bit units directly.
        m_cd = iconv_open("UTF-16LE", name.constData());
    }
    // Text that is all ASCII skips iconv altogether.
    QString decode(QByteArrayView bytes) {
        bool ascii = true;
        for (const char c : bytes)
            ascii = ascii && quint8(c) < 0x80;
        if (ascii)
            return QString::fromLatin1(bytes);
        // A code page that failed to open falls back to 1252. If that fails too, the bytes are
        // read as Latin-1.
        if (m_cd == iconv_t(-1))
            setCodePage(1252);
        if (m_cd == iconv_t(-1))
            return QString::fromLatin1(bytes);
        // Resets the conversion state, so nothing left over from an earlier call changes this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Four output bytes per input byte, plus four. A 10-byte input gets a 44-byte buffer.
        QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
        char *in = const_cast<char *>(bytes.data());
        size_t inLeft = size_t(bytes.size());
        char *outPtr = out.data();
        size_t outLeft = size_t(out.size());
        while (inLeft > 0) {
            // A call that does not return the error value has used all the input.
            if (iconv(m_cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
                break;
            // If not even one replacement character fits, the loop stops and keeps what was
            // written.
            if (outLeft < 2)
                break;
            // A byte the code page does not know: a replacement character, then go on.
            outPtr[0] = char(0xFD);
            outPtr[1] = char(0xFF);
            outPtr += 2;
            outLeft -= 2;
            // Only the one byte that was refused is skipped, and conversion resumes from the next
            // byte.
            ++in;
            --inLeft;
        }
        // Two output bytes make one UTF-16 unit.
        const qsizetype written = out.size() - qsizetype(outLeft);
        return QString(reinterpret_cast<const QChar *>(out.constData()), written / 2);
    }

private:
    void close() {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
        m_cd = iconv_t(-1);
    }
    iconv_t m_cd = iconv_t(-1);
};

// One BOUNDSHEET entry. position is the offset the directory gives for the sheet's BOF; read()
// checks it before use.
struct SheetEntry {
    quint32 position = 0;
    int type = 0;  // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    QString name;
};

// read() runs readGlobals first, which collects formats, cell styles, shared strings, the sheet
// directory and substream offsets. Only then is each worksheet read, because cells refer to all of
// these.
class Workbook {
public:
    // The stream is held by reference and must outlive the Workbook.
    Workbook(const QByteArray &stream, bool biff8) : m_stream(stream), m_biff8(biff8) {}
    std::optional<Sheets> read(QString *error);

private:
    bool readGlobals(QString *error);
    bool readSheet(qsizetype position, const QString &name, Sheets *sheets, QString *error);
    // A BIFF5 string: a one- or two-byte length, then code page bytes. Both the start and the
    // length are kept inside the record. With 10 bytes, at = 6 and a stated length of 20, the text
    // starts at 8 and gets 2 bytes.
    QString byteString(QByteArrayView bytes, qsizetype at, bool shortLength) {
        const int length = shortLength ? (at < bytes.size() ? quint8(bytes[at]) : 0)
                                       : (at + 2 <= bytes.size() ? u16At(bytes.data() + at) : 0);
        const qsizetype from = at + (shortLength ? 1 : 2);
        return m_text.decode(bytes.sliced(std::min(from, bytes.size()),
                                          std::clamp<qsizetype>(bytes.size() - from, 0, length)));
    }
    // A string of a cell record from offset 6: BIFF8 unicode or BIFF5 code page text.
    QString cellString(const RecordStream &records) {
        // In BIFF5 the text follows row, column and style as code page bytes with a two-byte
        // length.
        if (!m_biff8)
            return byteString(records.data, 6, false);
        // In BIFF8 the text may run on into CONTINUE records, so all parts are read.
        Segments in(records.parts());
        in.skip(6);
        return in.unicodeString(false);
    }
    // A number becomes a date only if its cell style's format index is marked as a date.
    // m_dateFormats.value gives false for unknown indices. An out-of-range style, or a null result
    // from serialDate, keeps the plain double.
    QVariant numberValue(double value, int xf) const {
        if (xf >= 0 && xf < m_xfFormats.size() && m_dateFormats.value(m_xfFormats[xf])) {
            const QVariant date = serialDate(value, m_1904);
            if (!date.isNull())
                return date;
        }
        return value;
    }

    const QByteArray &m_stream;
    bool m_biff8;
    // Set from DATEMODE. It selects the 1904 date system for serialDate.
    bool m_1904 = false;
    CodePageText m_text;
    QHash<int, bool> m_dateFormats;  // format index → shows a date or time
    QVector<int> m_xfFormats;        // cell style → format index
    // The shared string table, looked up by the index in LABELSST records.
    QStringList m_strings;
    // Sheet directory in BOUNDSHEET order. read() walks it in this order.
    QVector<SheetEntry> m_sheets;
    // Filled in stream order after the globals. read() uses it by directory index when a stated
    // position has no BOF.
    QVector<qsizetype> m_substreams;  // where each substream after the globals begins
};

// With bit 1 set, the upper 30 bits are an integer shifted down with its sign kept. Otherwise they
// are the top bits of a double whose low 32 bits are zero. Bit 0 divides by 100: rk 0x192 gives
// 100, and 0x193 gives 1.
double rkValue(quint32 rk) {
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

bool Workbook::readGlobals(QString *error) {
    // Built-in formats that show dates and times; FORMAT records may redefine any index.
    for (int id = 0; id < 164; ++id) {
        if (isBuiltInDateFormat(id))
            m_dateFormats.insert(id, true);
    }
    // Applies until a CODEPAGE record says otherwise.
    m_text.setCodePage(1252);
    RecordStream records(m_stream);
    // depth follows BOF/EOF nesting. The globals' own BOF sets it to 1, records of nested
    // substreams are skipped, and the EOF that brings it back to 0 ends the globals.
    int depth = 0;
    while (records.next()) {
        const QByteArrayView d = records.data;
        if (records.id == Bof) {
            ++depth;
            continue;
        }
        // --depth runs only for an EOF record, because && stops early for any other record.
        if (records.id == Eof && --depth <= 0)
            break;
        if (depth > 1)
            continue;
        switch (records.id) {
            // An encrypted workbook cannot be read, so the whole read stops with the password
            // text.
            case FilePass:
                *error = passwordText();
                return false;
            case CodePage:
                // Only BIFF5 text uses the code page. BIFF8 strings carry their own width.
                if (d.size() >= 2 && !m_biff8)
                    m_text.setCodePage(u16At(d.data()));
                break;
            case DateMode:
                if (d.size() >= 2)
                    m_1904 = u16At(d.data()) == 1;
                break;
            case Format:
                if (d.size() >= 3) {
                    const int id = u16At(d.data());
                    QString code;
                    if (m_biff8) {
                        // Only this record's own data is used, without its CONTINUE parts.
                        Segments in({d});
                        in.skip(2);
                        code = in.unicodeString(false);
                    } else {
                        code = byteString(d, 2, true);
                    }
                    // A FORMAT record for a built-in index replaces the entry above, with true or
                    // false.
                    m_dateFormats.insert(id, isDateFormatCode(code));
                }
                break;
            case Xf:
                // A style's index is its place among the XF records. Its format index is the
                // second 16-bit field. The cap bounds the list; cells refer to styles with 16-bit
                // values.
                if (d.size() >= 4 && m_xfFormats.size() < 65536)
                    m_xfFormats.append(u16At(d.data() + 2));
                break;
            case BoundSheet:
                // Offset 0 holds the BOF position and byte 5 the sheet type. The name follows at 6
                // with a one-byte length.
                if (d.size() >= 7) {
                    SheetEntry sheet;
                    sheet.position = u32At(d.data());
                    sheet.type = quint8(d[5]);
                    if (m_biff8) {
                        Segments in({d});
                        in.skip(6);
                        sheet.name = in.unicodeString(true);
                    } else {
                        sheet.name = byteString(d, 6, true);
                    }
                    m_sheets.append(sheet);
                }
                break;
            case Sst: {
                // The second 32-bit value is the number of strings. Strings may cross CONTINUE
                // boundaries, so all parts are read.
                Segments in(records.parts());
                in.skip(4);
                const quint32 count = in.u32();
                // Every string takes at least three bytes, whatever the count claims.
                m_strings.reserve(
                    qsizetype(std::min<quint64>(count, quint64(records.data.size()))));
                // The loop stops at the count, at the first failure, or when the data runs out. A
                // string that failed halfway is left out; readSheet then rejects any index past
                // the table.
                for (quint32 i = 0; i < count && in.ok() && !in.atEnd(); ++i) {
                    QString text = in.unicodeString(false);
                    if (in.ok())
                        m_strings.append(std::move(text));
                }
                break;
            }
            default:
                break;
        }
    }
    // The substreams that follow, each from its BOF to its own EOF.
    for (;;) {
        if (records.id == Bof) {
            m_substreams.append(records.offset);
            int level = 1;
            while (level > 0 && records.next()) {
                if (records.id == Bof)
                    ++level;
                else if (records.id == Eof)
                    --level;
            }
        }
        if (!records.next())
            break;
    }
    return true;
}

// Reads from the sheet's BOF to its matching EOF and gives the cells to a SheetBuilder. The sheet
// is added to sheets only if every cell was accepted.
bool Workbook::readSheet(qsizetype position, const QString &name, Sheets *sheets, QString *error) {
    SheetBuilder builder(name);
    RecordStream records(m_stream);
    records.seek(position);
    int depth = 0;
    // A FORMULA with a text result keeps its cell here until the STRING record that follows brings
    // the text.
    qint64 pendingRow = -1;  // a formula whose text result follows in a STRING record
    qint64 pendingColumn = -1;
    // Empty text is stored as an empty cell. If the builder refuses a cell, its error text is
    // copied out and false ends the sheet.
    auto set = [&](qint64 row, qint64 column, const QVariant &value) {
        QVariant cell = value;
        if (cell.typeId() == QMetaType::QString && cell.toString().isEmpty())
            cell = QVariant();
        if (builder.set(row, column, cell))
            return true;
        *error = builder.error();
        return false;
    };
    while (records.next()) {
        const QByteArrayView d = records.data;
        if (records.id == Bof) {
            ++depth;
            continue;
        }
        if (records.id == Eof && --depth <= 0)
            break;
        if (depth != 1)
            continue;  // a chart or other object inside the sheet
        // Any other record clears a waiting formula, so a STRING that does not follow its FORMULA
        // is ignored.
        if (records.id != String && records.id != SharedFormula && records.id != ArrayFormula &&
            records.id != DataTable)
            pendingRow = -1;
        // Cell records begin with row, column and style, six bytes in all. STRING has none of
        // these, so it passes with zeros that it never uses.
        if (d.size() < 6 && records.id != String)
            continue;
        const qint64 row = d.size() >= 6 ? u16At(d.data()) : 0;
        const qint64 column = d.size() >= 6 ? u16At(d.data() + 2) : 0;
        const int xf = d.size() >= 6 ? u16At(d.data() + 4) : 0;
        bool ok = true;
        switch (records.id) {
            case Number:
                if (d.size() >= 14)
                    ok = set(row, column, numberValue(doubleAt(d.data() + 6), xf));
                break;
            case Rk:
                if (d.size() >= 10)
                    ok = set(row, column, numberValue(rkValue(u32At(d.data() + 6)), xf));
                break;
            case MulRk:
                // After row and first column come 6-byte pairs of style and RK, and the last two
                // bytes hold the last column. With 20 bytes, pairs start at 4 and 10, giving the
                // first column and the one after it, and each pair uses its own style.
                for (qsizetype at = 4; ok && at + 6 <= d.size() - 2; at += 6)
                    ok = set(row, column + (at - 4) / 6,
                             numberValue(rkValue(u32At(d.data() + at + 2)), u16At(d.data() + at)));
                break;
            case Label:
            // Both keep their text from offset 6. The formatting runs of RSTRING after the text
            // are not read.
            case RString:
                ok = set(row, column, cellString(records));
                break;
            case LabelSst:
                if (d.size() >= 10) {
                    // Unlike a short record, which is only skipped, an index past the string table
                    // ends the whole read as a damaged file.
                    const quint32 index = u32At(d.data() + 6);
                    if (index >= quint32(m_strings.size())) {
                        *error = damagedText(QStringLiteral("共享字符串 %1").arg(index));
                        return false;
                    }
                    ok = set(row, column, m_strings[qsizetype(index)]);
                }
                break;
            case BoolErr:
                // Error values (#DIV/0! and the like) read as empty cells.
                if (d.size() >= 8 && d[7] == 0)
                    ok = set(row, column, d[6] != 0);
                break;
            case Formula:
            case FormulaBiff4:
                if (d.size() >= 14) {
                    // The result takes 8 bytes. If its last two bytes are not 0xFFFF, they are a
                    // double. Otherwise byte 0 gives the kind: 0 text, 1 boolean.
                    const char *result = d.data() + 6;
                    if (u16At(result + 6) != 0xFFFF) {
                        ok = set(row, column, numberValue(doubleAt(result), xf));
                    } else if (result[0] == 0) {
                        pendingRow = row;
                        pendingColumn = column;
                    } else if (result[0] == 1) {
                        ok = set(row, column, result[2] != 0);
                    }
                    // 2: an error value, 3: an empty text; both read as empty cells.
                }
                break;
            case String:
                // In both formats the text has a two-byte length at offset 0.
                if (pendingRow >= 0) {
                    QString text;
                    if (m_biff8) {
                        Segments in(records.parts());
                        text = in.unicodeString(false);
                    } else {
                        text = byteString(d, 0, false);
                    }
                    ok = set(pendingRow, pendingColumn, text);
                    pendingRow = -1;
                }
                break;
            default:
                break;
        }
        if (!ok)
            return false;
    }
    sheets->append(builder.take());
    return true;
}

std::optional<Sheets> Workbook::read(QString *error) {
    // The stream must start with a BOF and hold at least 8 bytes.
    if (m_stream.size() < 8 || u16At(m_stream.constData()) != Bof) {
        *error = damagedText(QStringLiteral("工作簿开头"));
        return std::nullopt;
    }
    if (!readGlobals(error))
        return std::nullopt;
    Sheets sheets;
    for (qsizetype i = 0; i < m_sheets.size(); ++i) {
        const SheetEntry &sheet = m_sheets[i];
        if (sheet.type != 0)
            continue;  // charts, macro sheets and modules hold no table
        // Where the directory points at a substream's start, that substream; otherwise the
        // substream in the same place in order (some programs write wrong positions).
        qsizetype position = -1;
        // A stated position is used only if a whole header fits there and it is a BOF.
        if (qint64(sheet.position) + 4 <= m_stream.size() &&
            u16At(m_stream.constData() + sheet.position) == Bof)
            position = qsizetype(sheet.position);
        else if (i < m_substreams.size())
            position = m_substreams[i];
        // With no place found, the sheet is still listed without cells, so every worksheet name
        // stays in the result.
        if (position < 0) {
            sheets.append(RawSheet{sheet.name, {}});
            continue;
        }
        // One sheet that fails fails the whole workbook.
        if (!readSheet(position, sheet.name, &sheets, error))
            return std::nullopt;
    }
    return sheets;
}

}  // namespace

// Finds the BIFF stream: "Workbook" (BIFF8) or "Book" (BIFF5) inside a compound file, or the bare
// contents if they begin with a BOF. The BOF version can then override the format that guess gave.
std::optional<Sheets> readXls(const QByteArray &contents, QString *error) {
    QByteArray stream;
    bool biff8 = true;
    if (CompoundFile::hasSignature(contents)) {
        CompoundFile file;
        if (!file.open(contents)) {
            *error = damagedText(QStringLiteral("复合文件结构"));
            return std::nullopt;
        }
        std::optional<QByteArray> workbook = file.stream(QStringLiteral("Workbook"));
        if (!workbook) {
            workbook = file.stream(QStringLiteral("Book"));
            biff8 = false;
        }
        if (!workbook) {
            *error =
                file.stream(QStringLiteral("EncryptedPackage")) ? passwordText() : notXlsText();
            return std::nullopt;
        }
        stream = *workbook;
    } else if (contents.size() >= 4 && u16At(contents.constData()) == Bof) {
        stream = contents;  // a bare BIFF5/BIFF8 stream, as some programs write
    } else if (contents.size() >= 4 &&
               (u16At(contents.constData()) == 0x0009 || u16At(contents.constData()) == 0x0209 ||
                u16At(contents.constData()) == 0x0409)) {
        *error = QStringLiteral(
            "它是Excel 2.x–4.0的早期工作表，本系统只能读取Excel 5.0及以后的工作簿（.xls）。"
            "请在Excel中把它另存为Excel 97-2003工作簿，再转换。");
        return std::nullopt;
    } else {
        *error = notXlsText();
        return std::nullopt;
    }
    // The BOF record says BIFF8 (0x0600) or BIFF5 (0x0500); the stream's name decides otherwise.
    if (stream.size() >= 6) {
        const quint16 version = u16At(stream.constData() + 4);
        if (version == 0x0600)
            biff8 = true;
        else if (version == 0x0500)
            biff8 = false;
    }
    Workbook workbook(stream, biff8);
    return workbook.read(error);
}

}  // namespace WorkbookReaders
