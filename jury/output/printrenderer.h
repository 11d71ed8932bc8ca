#pragma once

#include <QString>
#include <functional>

#include "jury/output/printdocument.h"

class QPrinter;
class QPainter;

// Puts a laid-out printout on a printer: one printer page per page, in the document's units.
namespace PrintRenderer {

// Sets the paper the document asks for (A4 landscape for a results table; a character page keeps
// the printer's paper) before the document begins.
void preparePrinter(const PrintDocument &document, QPrinter &printer);

// Begins a document on printer, draws every page and ends it. Each failure is handed to report;
// a failure to begin, at a page break or at the end stops the document. True when every page
// reached the printer.
bool print(const PrintDocument &document, QPrinter &printer,
           const std::function<void(const QString &)> &report);

// Draws the pages on a painter already begun on printer (the print preview hands one over).
bool paint(const PrintDocument &document, QPrinter &printer, QPainter &painter,
           const std::function<void(const QString &)> &report);

}  // namespace PrintRenderer
