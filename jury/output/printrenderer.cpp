#include "printrenderer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <QSet>
#include <algorithm>

#include "shared/desktop/programsetup.h"

namespace {

// Device pixels of one unit across and down, and the origin of the units on the device.
struct Scale {
    double x = 1, y = 1;
};

Scale scaleFor(const PrintDocument &document, QPrinter &printer, QPainter &painter) {
    Scale scale;
    if (document.units == PrintDocument::Units::TablePage) {
        // The whole sheet: its top-left corner is (0, 0), its bottom-right (150, 300).
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
        // The painter starts at the printable area's corner: shift back to the sheet's.
        painter.translate(paper.left() - printable.left(), paper.top() - printable.top());
        scale.x = paper.width() / 150.0;
        scale.y = paper.height() / 300.0;
    } else {
        const double dpi = printer.resolution();
        scale.x = dpi / 12.0;
        scale.y = dpi / 6.0;
    }
    return scale;
}

void drawPage(const PrintPage &page, const Scale &scale, QPainter &painter, int resolution) {
    QPen pen(Qt::black);
    // A single line: a quarter of a typographic point thick whatever the resolution.
    pen.setWidthF(qMax(1.0, resolution / 288.0));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const PrintStep &step : page.steps) {
        const QPointF from(step.x * scale.x, step.y * scale.y);
        const QPointF to(step.x2 * scale.x, step.y2 * scale.y);
        switch (step.kind) {
            case PrintStep::Kind::Line:
                painter.drawLine(from, to);
                break;
            case PrintStep::Kind::Rectangle:
                painter.drawRect(QRectF(from, to).normalized());
                break;
            case PrintStep::Kind::Text: {
                // The printer's face stands in for 宋体; it carries the Chinese characters.
                QFont font = suiteFont(QStringLiteral("宋体"), step.pointSize);
                painter.setFont(font);
                const QFontMetricsF metrics(font, painter.device());
                painter.drawText(from + QPointF(0, metrics.ascent()), step.text);
                break;
            }
        }
    }
}

// The code point a text-layer entry gives, from its four hex digits; 0 when it is no such entry.
char16_t codeOf(const QByteArray &bytes, qsizetype at) {
    bool ok = false;
    const uint value = QByteArray::fromRawData(bytes.constData() + at, 4).toUInt(&ok, 16);
    return ok ? char16_t(value) : 0;
}

void writeCode(QByteArray &bytes, qsizetype at, char16_t code) {
    const QByteArray hex = QByteArray::number(uint(code), 16).toUpper().rightJustified(4, '0');
    std::copy(hex.begin(), hex.end(), bytes.begin() + at);
}

// Qt's PDF writer maps every glyph back to the lowest code point the font gives that glyph. Noto
// CJK draws the Kangxi radicals and the CJK radicals supplement with the glyphs of the
// ideographs they resemble, so the text layer said ⼴ where 广 was printed, ⻩ for 黄 and ⽬ for
// 目: pdftotext, search and copy gave the radicals. The glyph-to-text maps (ToUnicode) are mended
// for what was printed: an entry whose character was not printed, whose glyph is the glyph of
// exactly one printed character, becomes that character. Both are four hex digits, so the file
// keeps its length and every offset in it.
void mendTextLayer(const QString &pdfPath, const QString &printed, const QFont &font) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return;
    QHash<quint32, char16_t> printedByGlyph;  // glyph → the printed character drawn with it
    QSet<char16_t> printedCodes;
    for (const QChar c : printed) {
        if (c.isSurrogate() || c.isSpace() || printedCodes.contains(c.unicode()))
            continue;
        printedCodes.insert(c.unicode());
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString(c));
        if (glyphs.size() != 1 || glyphs[0] == 0)
            continue;
        auto known = printedByGlyph.find(glyphs[0]);
        if (known == printedByGlyph.end())
            printedByGlyph.insert(glyphs[0], c.unicode());
        else
            *known = 0;  // two printed characters share the glyph: nothing to choose by
    }
    const auto mended = [&](char16_t code) -> char16_t {
        if (code == 0 || printedCodes.contains(code))
            return 0;
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(code)));
        if (glyphs.size() != 1 || glyphs[0] == 0)
            return 0;
        return printedByGlyph.value(glyphs[0], 0);
    };

    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadWrite))
        return;
    QByteArray bytes = file.readAll();
    bool changed = false;
    const auto mendAt = [&](qsizetype at) {
        if (at + 6 > bytes.size() || bytes[at] != '<' || bytes[at + 5] != '>')
            return;
        if (const char16_t code = mended(codeOf(bytes, at + 1))) {
            writeCode(bytes, at + 1, code);
            changed = true;
        }
    };
    // Within each block the destinations are mended: the second entry of a bfchar line, every
    // entry of a bfrange array, and the third entry of a one-glyph bfrange line.
    for (const char *kind : {"bfchar", "bfrange"}) {
        const QByteArray begin = QByteArray("begin") + kind;
        const QByteArray end = QByteArray("end") + kind;
        for (qsizetype from = bytes.indexOf(begin); from >= 0; from = bytes.indexOf(begin, from)) {
            const qsizetype to = bytes.indexOf(end, from);
            if (to < 0)
                break;
            const QList<QByteArray> lines = bytes.mid(from, to - from).split('\n');
            qsizetype lineStart = from;
            for (const QByteArray &line : lines) {
                const qsizetype open = line.indexOf('[');
                if (open >= 0) {
                    for (qsizetype at = line.indexOf('<', open); at >= 0;
                         at = line.indexOf('<', at + 1))
                        mendAt(lineStart + at);
                } else {
                    QList<qsizetype> entries;
                    for (qsizetype at = line.indexOf('<'); at >= 0; at = line.indexOf('<', at + 1))
                        entries.append(at);
                    const bool single =
                        entries.size() == 3 && line.mid(entries[0], 6) == line.mid(entries[1], 6);
                    if (entries.size() == 2 && kind == QByteArrayView("bfchar"))
                        mendAt(lineStart + entries[1]);
                    else if (single && kind == QByteArrayView("bfrange"))
                        mendAt(lineStart + entries[2]);
                }
                lineStart += line.size() + 1;
            }
            from = to;
        }
    }
    if (changed && file.seek(0))
        file.write(bytes);
}

}  // namespace

namespace PrintRenderer {

void preparePrinter(const PrintDocument &document, QPrinter &printer) {
    if (document.units != PrintDocument::Units::TablePage)
        return;
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
}

bool paint(const PrintDocument &document, QPrinter &printer, QPainter &painter,
           const std::function<void(const QString &)> &report) {
    for (int i = 0; i < document.pages.size(); ++i) {
        if (i > 0 && !printer.newPage()) {
            report(QStringLiteral("打印机无法开始新的一页，打印已中止。"));
            return false;
        }
        painter.save();
        const Scale scale = scaleFor(document, printer, painter);
        drawPage(document.pages[i], scale, painter, printer.resolution());
        painter.restore();
    }
    return true;
}

bool print(const PrintDocument &document, QPrinter &printer,
           const std::function<void(const QString &)> &report) {
    if (document.pages.isEmpty())
        return true;
    preparePrinter(document, printer);
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString name =
            printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        report(QStringLiteral("打印机“%1”无法开始打印。").arg(name));
        return false;
    }
    const bool painted = paint(document, printer, painter, report);
    if (!painter.end()) {
        report(QStringLiteral("打印文档无法结束，可能没有送到打印机。"));
        return false;
    }
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QString printed;
        for (const PrintPage &page : document.pages) {
            for (const PrintStep &step : page.steps)
                printed += step.text;
        }
        mendTextLayer(printer.outputFileName(), printed, suiteFont(QStringLiteral("宋体"), 12));
    }
    return painted;
}

}  // namespace PrintRenderer
