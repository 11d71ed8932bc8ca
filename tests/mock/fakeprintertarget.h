#pragma once

#include <QPrinter>
#include <QString>
#include <memory>

#include "jury/output/printertarget.h"

// A printer that writes each document to a PDF file (pdfPath), or none at all when absent is set.
// Counts what it was asked for.
class FakePrinterTarget : public PrinterTarget {
public:
    explicit FakePrinterTarget(QString pdfPath = QString()) : pdfPath(std::move(pdfPath)) {}

    QString pdfPath;
    bool absent = false;
    QString absentText = QStringLiteral("没有打印机");
    int requested = 0;
    int ended = 0;
    bool lastOk = false;
    std::unique_ptr<QPrinter> current;

    QPrinter *printer(QString *error) override {
        ++requested;
        if (absent) {
            *error = absentText;
            return nullptr;
        }
        // One printer for the run, like the real one: settings carry over between printouts.
        if (!current)
            current = std::make_unique<QPrinter>(QPrinter::HighResolution);
        current->setOutputFormat(QPrinter::PdfFormat);
        current->setOutputFileName(pdfPath);
        return current.get();
    }
    void documentEnded(bool ok) override {
        ++ended;
        lastOk = ok;
    }
};
