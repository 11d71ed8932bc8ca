#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "jury/output/printertarget.h"

class DocumentOpener;
class MessageBoxes;

// The system's default printer (through CUPS). With no printer installed the user is told so and
// may print to a PDF file instead, which is then opened with the default application.
class SystemPrinterTarget : public PrinterTarget {
public:
    // pdfPath names a new PDF file each time it is called.
    SystemPrinterTarget(MessageBoxes &boxes, DocumentOpener &opener,
                        std::function<QString()> pdfPath);
    ~SystemPrinterTarget() override;

    QPrinter *printer(QString *error) override;
    void documentEnded(bool ok) override;

    static QString noPrinterText();

private:
    MessageBoxes &m_boxes;
    DocumentOpener &m_opener;
    std::function<QString()> m_pdfPath;
    // Kept for the run, so a printout finds the paper the previous one left set.
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPrinter> m_pdfPrinter;
    QString m_pendingPdf;
    QString m_pendingPdfBuilding;  // the hidden name the PDF is printed under
};
