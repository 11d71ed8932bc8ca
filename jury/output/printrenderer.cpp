#include "printrenderer.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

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
    return painted;
}

}  // namespace PrintRenderer
