#pragma once

#include "jury/output/printdocument.h"

class MessageBoxes;
class QWidget;

// Shows a printout in the standard print preview, from which the user may also print it.
void showPrintPreview(const PrintDocument &document, MessageBoxes &boxes, QWidget *parent);
