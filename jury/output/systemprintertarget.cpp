/*
 * Gives each printout a QPrinter. It uses the default system printer when there is one; otherwise,
 * if the user agrees, it uses a PDF printer that writes to a hidden sibling of a path from
 * pdfPath. Each printer() call must be followed by documentEnded(). For a PDF job, documentEnded()
 * uses the two pending paths set by printer() to delete the hidden file or to move it into place
 * and open it. For a job on a real printer both paths are empty, and documentEnded() does nothing.
 */
#include "systemprintertarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <utility>

#include "jury/reviewdb/finishedfile.h"
#include "shared/desktop/documentopener.h"
#include "shared/desktop/messageboxes.h"

SystemPrinterTarget::SystemPrinterTarget(MessageBoxes &boxes, DocumentOpener &opener,
                                         std::function<QString()> pdfPath)
    : m_boxes(boxes), m_opener(opener), m_pdfPath(std::move(pdfPath)) {}

SystemPrinterTarget::~SystemPrinterTarget() = default;

QString SystemPrinterTarget::noPrinterText() {
    return QStringLiteral("本机没有安装打印机，无法打印。");
}

QPrinter *SystemPrinterTarget::printer(QString *error) {
    // Cleared first, so a job on a real printer leaves documentEnded nothing to do.
    m_pendingPdf.clear();
    m_pendingPdfBuilding.clear();
    // QPrinter is valid even without any printer; only the default printer tells the truth.
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    if (!defaultPrinter.isNull()) {
        // The printer is rebuilt only when the default printer changes, so its settings carry over
        // from one printout to the next.
        if (!m_printer || m_printer->printerName() != defaultPrinter.printerName())
            m_printer = std::make_unique<QPrinter>(defaultPrinter, QPrinter::HighResolution);
        m_printer->setDocName(QStringLiteral("评审结果"));
        return m_printer.get();
    }
    // Returns null with an empty error when there is no pdfPath function or the user declines.
    // error must not be null.
    if (!m_pdfPath ||
        !m_boxes.ask(MessageBoxes::Icon::Critical, QString(),
                     noPrinterText() + QStringLiteral("\n\n是否改为输出到PDF文件？"), false)) {
        // The user has been told; nothing more to show.
        error->clear();
        return nullptr;
    }
    const QString path = m_pdfPath();
    // The PDF's folder is created first, because the printer writes straight into it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!m_pdfPrinter)
        m_pdfPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_pdfPrinter->setOutputFormat(QPrinter::PdfFormat);
    // Printed under a hidden name; the file takes its name when the document is complete.
    m_pendingPdfBuilding = FinishedFile::temporarySibling(path);
    m_pdfPrinter->setOutputFileName(m_pendingPdfBuilding);
    m_pendingPdf = path;
    return m_pdfPrinter.get();
}

void SystemPrinterTarget::documentEnded(bool ok) {
    const QString path = m_pendingPdf;
    const QString building = std::exchange(m_pendingPdfBuilding, QString());
    m_pendingPdf.clear();
    // An empty path means the job went to a real printer.
    if (path.isEmpty())
        return;
    if (!ok) {
        // A failed or cancelled job leaves only the hidden file, which is deleted.
        QFile::remove(building);
        return;
    }
    QString error;
    if (!FinishedFile::moveIntoPlace(building, path, false, &error)) {
        m_boxes.show(MessageBoxes::Icon::Critical, QString(), error);
        return;
    }
    if (!m_opener.openFile(path))
        m_boxes.show(MessageBoxes::Icon::Critical, QString(),
                     QStringLiteral("打印结果已保存为PDF文件“%1”，但本机没有可以打开它的程序。")
                         .arg(QDir::toNativeSeparators(path)));
}
