/*
 * Writes a one-page .docx result sheet. documentXml builds the WordprocessingML body: a title, a
 * blank line, a nine-row table in two columns and the page setup. writeResultDocument zips that
 * body with fixed package parts into a hidden sibling file and then moves it to its name.
 * WordExport picks a free dated name in the export folder, writes the file and opens it, and shows
 * each failure in a box with an error number.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>
#include <vector>

#include <zip.h>

#include "jury/output/documentexport.h"
#include "jury/reviewdb/finishedfile.h"
#include "shared/desktop/documentopener.h"
#include "shared/desktop/messageboxes.h"

namespace {

// Main WordprocessingML namespace, written with the prefix w.
const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kRel =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Error numbers of the Word failure box, those its automation would have given.
constexpr int kFileAccessError = 75;      // the file could not be written
constexpr int kNoApplicationError = 429;  // no program to take the document

// Sizes in twentieths of a point, font sizes in half points.
constexpr int kMarginTwips = 71 * 20;
constexpr int kPageWidthTwips = 11906;  // A4
constexpr int kPageHeightTwips = 16838;
// A minimum of 30 points per table row, since trHeight uses hRule atLeast.
constexpr int kRowHeightTwips = 30 * 20;

// The same font goes into all four font slots, so Latin and East Asian text both use it. b val 0
// turns bold off, and sz and szCs get the same size, so 40 half points is 20 points.
void runProperties(QXmlStreamWriter &xml, const QString &font, int halfPoints) {
    xml.writeStartElement(kW, QStringLiteral("rPr"));
    xml.writeEmptyElement(kW, QStringLiteral("rFonts"));
    for (const char *slot : {"ascii", "hAnsi", "eastAsia", "cs"})
        xml.writeAttribute(kW, QLatin1String(slot), font);
    xml.writeEmptyElement(kW, QStringLiteral("b"));
    xml.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("0"));
    xml.writeEmptyElement(kW, QStringLiteral("sz"));
    xml.writeAttribute(kW, QStringLiteral("val"), QString::number(halfPoints));
    xml.writeEmptyElement(kW, QStringLiteral("szCs"));
    xml.writeAttribute(kW, QStringLiteral("val"), QString::number(halfPoints));
    xml.writeEndElement();
}

// A centred paragraph with one run of text in the font.
void paragraph(QXmlStreamWriter &xml, const QString &text, const QString &font, int halfPoints) {
    xml.writeStartElement(kW, QStringLiteral("p"));
    xml.writeStartElement(kW, QStringLiteral("pPr"));
    xml.writeEmptyElement(kW, QStringLiteral("jc"));
    xml.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("center"));
    // Run properties inside pPr format the paragraph mark, so an empty paragraph still takes this
    // font's height.
    runProperties(xml, font, halfPoints);
    xml.writeEndElement();
    // Empty text writes no run, only the formatted paragraph mark.
    if (!text.isEmpty()) {
        xml.writeStartElement(kW, QStringLiteral("r"));
        runProperties(xml, font, halfPoints);
        xml.writeStartElement(kW, QStringLiteral("t"));
        // Keeps leading and trailing spaces in the text; without it they may be dropped on
        // reading.
        xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        xml.writeCharacters(text);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// The width is in dxa (twips). A span above 1 merges that many grid columns through gridSpan.
// Every cell is vertically centred, and its text is 宋体 at 24 half points, or 12 points.
void tableCell(QXmlStreamWriter &xml, const QString &text, int widthTwips, int span) {
    xml.writeStartElement(kW, QStringLiteral("tc"));
    xml.writeStartElement(kW, QStringLiteral("tcPr"));
    xml.writeEmptyElement(kW, QStringLiteral("tcW"));
    xml.writeAttribute(kW, QStringLiteral("w"), QString::number(widthTwips));
    xml.writeAttribute(kW, QStringLiteral("type"), QStringLiteral("dxa"));
    if (span > 1) {
        xml.writeEmptyElement(kW, QStringLiteral("gridSpan"));
        xml.writeAttribute(kW, QStringLiteral("val"), QString::number(span));
    }
    xml.writeEmptyElement(kW, QStringLiteral("vAlign"));
    xml.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("center"));
    xml.writeEndElement();
    paragraph(xml, text, QStringLiteral("宋体"), 24);
    xml.writeEndElement();
}

QByteArray documentXml(const WordResultInput &input) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    // Declared before the root element so the w and r prefixes are set on it.
    xml.writeNamespace(kW, QStringLiteral("w"));
    xml.writeNamespace(kRel, QStringLiteral("r"));
    xml.writeStartElement(kW, QStringLiteral("document"));
    xml.writeStartElement(kW, QStringLiteral("body"));

    // The title and the line ends typed after it, in the title's formatting.
    const QString heiti = QStringLiteral("黑体");
    paragraph(xml, input.themeLabel + QStringLiteral("评审结果"), heiti, 40);
    paragraph(xml, QString(), heiti, 40);

    // 11906 - 2 x 1420 = 9066 twips of text width, so each of the two grid columns is 4533 and the
    // table is 9066 wide.
    const int textWidth = kPageWidthTwips - 2 * kMarginTwips;
    const int column = textWidth / 2;
    xml.writeStartElement(kW, QStringLiteral("tbl"));
    xml.writeStartElement(kW, QStringLiteral("tblPr"));
    xml.writeEmptyElement(kW, QStringLiteral("tblW"));
    xml.writeAttribute(kW, QStringLiteral("w"), QString::number(2 * column));
    xml.writeAttribute(kW, QStringLiteral("type"), QStringLiteral("dxa"));
    xml.writeEmptyElement(kW, QStringLiteral("jc"));
    xml.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("center"));
    xml.writeStartElement(kW, QStringLiteral("tblBorders"));
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        xml.writeEmptyElement(kW, QLatin1String(side));
        xml.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("single"));
        // Border sizes are in eighths of a point, so 4 draws half-point lines.
        xml.writeAttribute(kW, QStringLiteral("sz"), QStringLiteral("4"));
        xml.writeAttribute(kW, QStringLiteral("space"), QStringLiteral("0"));
        xml.writeAttribute(kW, QStringLiteral("color"), QStringLiteral("auto"));
    }
    xml.writeEndElement();
    // Fixed layout keeps the given widths instead of fitting columns to their content.
    xml.writeEmptyElement(kW, QStringLiteral("tblLayout"));
    xml.writeAttribute(kW, QStringLiteral("type"), QStringLiteral("fixed"));
    xml.writeEndElement();  // tblPr
    xml.writeStartElement(kW, QStringLiteral("tblGrid"));
    for (int i = 0; i < 2; ++i) {
        xml.writeEmptyElement(kW, QStringLiteral("gridCol"));
        xml.writeAttribute(kW, QStringLiteral("w"), QString::number(column));
    }
    xml.writeEndElement();

    const QString merged[] = {input.themeLabel.trimmed(), input.itemName.trimmed(),
                              input.publisher.trimmed()};
    const QString labels[] = {QStringLiteral("去掉一个最高分"), QStringLiteral("去掉一个最低分"),
                              QStringLiteral("本次计算平均分"), QStringLiteral("加上前次初审分"),
                              QStringLiteral("加上项目附加分"), QStringLiteral("本项目最终得分")};
    const QString boxes[] = {input.highest, input.lowest,     input.average,
                             input.prior,   input.additional, input.finalScore};
    // Rows 0-2 are one cell across both columns, holding merged[row]. Rows 3-8 pair a label with
    // its value, so row 5 holds labels[2] and boxes[2], the average.
    for (int row = 0; row < 9; ++row) {
        xml.writeStartElement(kW, QStringLiteral("tr"));
        xml.writeStartElement(kW, QStringLiteral("trPr"));
        xml.writeEmptyElement(kW, QStringLiteral("trHeight"));
        xml.writeAttribute(kW, QStringLiteral("val"), QString::number(kRowHeightTwips));
        xml.writeAttribute(kW, QStringLiteral("hRule"), QStringLiteral("atLeast"));
        xml.writeEndElement();
        if (row < 3) {
            tableCell(xml, merged[row], 2 * column, 2);
        } else {
            tableCell(xml, labels[row - 3], column, 1);
            tableCell(xml, boxes[row - 3], column, 1);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();  // tbl
    // A document always ends in a paragraph after its last table.
    paragraph(xml, QString(), heiti, 40);

    // The section properties close the body: A4 page size and the 1420-twip margins on all four
    // sides.
    xml.writeStartElement(kW, QStringLiteral("sectPr"));
    xml.writeEmptyElement(kW, QStringLiteral("pgSz"));
    xml.writeAttribute(kW, QStringLiteral("w"), QString::number(kPageWidthTwips));
    xml.writeAttribute(kW, QStringLiteral("h"), QString::number(kPageHeightTwips));
    xml.writeEmptyElement(kW, QStringLiteral("pgMar"));
    for (const char *side : {"top", "right", "bottom", "left"})
        xml.writeAttribute(kW, QLatin1String(side), QString::number(kMarginTwips));
    for (const char *side : {"header", "footer"})
        xml.writeAttribute(kW, QLatin1String(side), QStringLiteral("851"));
    xml.writeAttribute(kW, QStringLiteral("gutter"), QStringLiteral("0"));
    xml.writeEndElement();

    xml.writeEndElement();  // body
    xml.writeEndElement();  // document
    xml.writeEndDocument();
    return bytes;
}

// Declares content types by extension for .rels and .xml files, and overrides them for the
// document and styles parts.
const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

const char kPackageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

const char kDocumentRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// The document's defaults: 宋体, no space around paragraphs, single lines.
const char kStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="宋体" w:hAnsi="宋体" w:eastAsia="宋体" w:cs="宋体"/>)"
    R"(<w:sz w:val="21"/><w:szCs w:val="21"/><w:lang w:val="en-US" w:eastAsia="zh-CN"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
    R"(</w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/>)"
    R"(<w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>)"
    R"(<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar>)"
    R"(</w:tblPr></w:style>)"
    R"(</w:styles>)";

QString zipErrorText(zip_error_t *error) {
    // libzip returns its message as a C string, read here in the local 8-bit encoding.
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

}  // namespace

bool writeResultDocument(const QString &path, const WordResultInput &input, QString *error) {
    // Built under a hidden name: the document's name appears only on a complete file, and an
    // existing file of that name is never replaced.
    const QString building = FinishedFile::temporarySibling(path);
    const QByteArray fileName = QFile::encodeName(building);
    int code = 0;
    // ZIP_EXCL makes the open fail if the hidden file already exists.
    zip_t *archive = zip_open(fileName.constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) {
        zip_error_t zipError;
        // zip_open reports only an int code, so it is wrapped in a zip_error_t to get its text and
        // then freed.
        zip_error_init_with_code(&zipError, code);
        *error = QStringLiteral("无法建立文档“%1”：%2")
                     .arg(QDir::toNativeSeparators(path), zipErrorText(&zipError));
        zip_error_fini(&zipError);
        return false;
    }
    // The parts stay alive until the archive is closed: libzip reads them then.
    std::vector<std::pair<const char *, QByteArray>> parts{
        {"[Content_Types].xml", QByteArray(kContentTypes)},
        {"_rels/.rels", QByteArray(kPackageRels)},
        {"word/document.xml", documentXml(input)},
        {"word/_rels/document.xml.rels", QByteArray(kDocumentRels)},
        {"word/styles.xml", QByteArray(kStyles)},
    };
    for (const auto &part : parts) {
        // With freep 0, libzip reads the buffer without taking it, which is why parts must outlive
        // the close.
        zip_source_t *source = zip_source_buffer(archive, part.second.constData(),
                                                 zip_uint64_t(part.second.size()), 0);
        if (!source || zip_file_add(archive, part.first, source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source that zip_file_add refused still belongs to the caller and is freed here; an
            // accepted one belongs to the archive.
            if (source)
                zip_source_free(source);
            *error = QStringLiteral("无法写入文档“%1”：%2")
                         .arg(QDir::toNativeSeparators(path), zipErrorText(zip_get_error(archive)));
            // Closes the archive without writing it and frees it.
            zip_discard(archive);
            return false;
        }
    }
    // zip_close writes the whole archive. On failure the archive is still open and is discarded,
    // and any partly written hidden file is removed.
    if (zip_close(archive) != 0) {
        *error = QStringLiteral("无法写入文档“%1”：%2")
                     .arg(QDir::toNativeSeparators(path), zipErrorText(zip_get_error(archive)));
        zip_discard(archive);
        QFile::remove(building);
        return false;
    }
    return FinishedFile::moveIntoPlace(building, path, false, error);
}

bool WordExport(const WordResultInput &input, const ExportPlace &place, DocumentOpener &opener,
                MessageBoxes &boxes, QString *written) {
    // The box text is a space, then the error number, then the message. It returns false so each
    // caller can return fail(...).
    auto fail = [&](int number, const QString &text) {
        boxes.show(MessageBoxes::Icon::Critical, QString(),
                   QLatin1Char(' ') + QString::number(number) + text);
        return false;
    };
    // A folder that cannot be created counts as a file access error.
    if (!QDir().mkpath(place.folder))
        return fail(
            kFileAccessError,
            QStringLiteral("无法建立文件夹“%1”。").arg(QDir::toNativeSeparators(place.folder)));
    const QString path = freshDocumentPath(place, QStringLiteral("docx"));
    QString error;
    if (!writeResultDocument(path, input, &error))
        return fail(kFileAccessError, error);
    // The path is set before the file is opened, so the caller has it even when no program opens
    // it and the function returns false.
    if (written)
        *written = path;
    if (!opener.openFile(path))
        return fail(
            kNoApplicationError,
            QStringLiteral("评审结果已保存为 Word 文档“%1”，但本机没有可以打开它的文字处理程序。")
                .arg(QDir::toNativeSeparators(path)));
    return true;
}

QString freshDocumentPath(const ExportPlace &place, const QString &suffix) {
    // The stem comes from place.now to the second.
    const QString stem =
        QStringLiteral("评审结果-") + place.now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QDir folder(place.folder);
    QString path = folder.filePath(stem + QLatin1Char('.') + suffix);
    // If stem.docx exists, this tries stem-2.docx, then stem-3.docx, until a name is free. The
    // check is made only at this moment.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1-%2.%3").arg(stem).arg(n).arg(suffix));
    return path;
}
