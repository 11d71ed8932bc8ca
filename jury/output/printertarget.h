#pragma once

#include <QString>

class QPrinter;

// Where printouts go: the default printer in the program, a PDF file in tests.
class PrinterTarget {
public:
    virtual ~PrinterTarget() = default;
    // The printer for the next document, or null when there is none; *error then holds the text
    // to show (empty when the user chose not to print after being told).
    virtual QPrinter *printer(QString *error) = 0;
    // The document begun on printer() has been ended; ok is false when it failed.
    virtual void documentEnded(bool ok) { Q_UNUSED(ok) }
};
