#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "jury/output/documentexport.h"
#include "jury/output/printdocument.h"

class DocumentOpener;
class MessageBoxes;
class PrinterTarget;
class QRadioButton;
class ReviewDatabase;
class WallClock;

// What the print dialog reads from the scoring window at the moment of printing.
struct PrintSource {
    ReviewDatabase *db = nullptr;
    QString themeLabel;  // "【" + theme + "】", or empty
    int itemCount = 0;
    int position = 0;  // the item on display, 0-based
    // The boxes as they show their texts.
    QString itemName;
    QString publisher;
    QString highest;
    QString lowest;
    QString average;
    QString prior;
    QString additional;
    QString finalScore;
};

struct PrintServices {
    PrinterTarget *printer = nullptr;
    MessageBoxes *boxes = nullptr;
    DocumentOpener *opener = nullptr;
    WallClock *clock = nullptr;
    QString documentsFolder;  // where exported documents are written
};

// The print dialog: the results of the item on display or of all items to the printer, a Word
// document or an Excel workbook. Created once and only hidden afterwards, so it keeps its choice.
class prints : public QDialog {
    Q_OBJECT
public:
    prints(std::function<PrintSource()> source, PrintServices services, QWidget *parent = nullptr);

    // The index of the chosen option, 0 to 3.
    int PrintChoice() const { return m_choice; }
    // 确 定: carries out the chosen output.
    void confirm();
    // The chosen printout in the print preview (options 0 and 1).
    void preview();

    // The single-result page's inputs from the scoring window's boxes.
    static PrintLayout::SingleResultInput singleInput(const PrintSource &source);
    static WordResultInput wordInput(const PrintSource &source);

private:
    void chooseOption(int index);
    // Whether option 1 prints the table: more than one item.
    bool printsTable(const PrintSource &source) const;

    std::function<PrintSource()> m_source;
    PrintServices m_services;
    std::array<QRadioButton *, 4> m_options{};
    int m_choice = 3;
};
