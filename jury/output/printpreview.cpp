/*
 * Shows a laid-out document in a modal preview dialog, drawn by PrintRenderer onto a
 * high-resolution printer; an empty document shows nothing.
 */
#include "printpreview.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "jury/output/printrenderer.h"
#include "shared/desktop/messageboxes.h"

void showPrintPreview(const PrintDocument &document, MessageBoxes &boxes, QWidget *parent) {
    if (document.pages.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    PrintRenderer::preparePrinter(document, printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    // Runs each time the dialog redraws its preview. Its references to document and boxes stay
    // valid because exec blocks until the dialog closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        QPainter painter(target);
        PrintRenderer::paint(document, *target, painter, [&](const QString &text) {
            boxes.show(MessageBoxes::Icon::Critical, QString(), text);
        });
    });
    dialog.exec();
}
