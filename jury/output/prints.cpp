/*
 * A modal dialog that turns the scoring window's current item, or all its items, into one of four
 * outputs: a single-result printout, a results table, a Word document or an Excel workbook. The
 * radio buttons only record the choice through chooseOption. confirm and preview call the source
 * function again on every click, so they read the window as it is at that moment, not as it was
 * when the dialog was built. confirm dispatches to the printout and export classes with the
 * injected services. preview builds a PrintDocument for options 0 and 1 only and hands it to
 * showPrintPreview.
 */
#include "prints.h"

#include <QGroupBox>
#include <QIcon>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "jury/output/printouts.h"
#include "jury/output/printpreview.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "shared/audio/wallclock.h"
#include "shared/desktop/delayedprogress.h"
#include "shared/desktop/messageboxes.h"
#include "shared/desktop/programsetup.h"

// The services are dereferenced without checks. boxes is used on every confirm and preview,
// printer for options 0 and 1, and opener for options 2 and 3. clock alone may be null, and the
// current time is used in its place.
prints::prints(std::function<PrintSource()> source, PrintServices services, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_source(std::move(source)),
      m_services(std::move(services)) {
    setObjectName(QStringLiteral("prints"));
    setWindowTitle(QStringLiteral("打印评审结果"));
    setModal(true);
    setFixedSize(341, 212);
    const QFont font = suiteFont(QStringLiteral("宋体"), 10.5);
    setFont(font);

    auto *frame = new QGroupBox(QStringLiteral("打印选项"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(10, 8, 220, 192);
    frame->setStyleSheet(QStringLiteral("QGroupBox#Frame1 { color: rgb(0, 0, 255); }"));
    const QString texts[] = {
        QStringLiteral("输出单项结果至打印机"), QStringLiteral("输出全部结果至打印机"),
        QStringLiteral("输出单项结果至WORD文档"), QStringLiteral("输出全部结果至EXCEL文档")};
    for (int i = 0; i < 4; ++i) {
        auto *option = new QRadioButton(texts[i], frame);
        option->setObjectName(QStringLiteral("Option1_%1").arg(i));
        option->setFont(font);
        // Buttons sit 40 pixels apart inside the frame, at y = 30, 70, 110 and 150.
        option->setGeometry(14, 30 + i * 40, 200, 28);
        // The option that is checked is the one carried out, whichever road checked it: a click,
        // the arrow keys, or an accessibility toggle that emits no click.
        connect(option, &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                chooseOption(i);
        });
        m_options[size_t(i)] = option;
    }
    // This runs after the toggled connections are made, so it reaches chooseOption(3). That agrees
    // with m_choice's starting value of 3.
    m_options[3]->setChecked(true);

    auto makeButton = [&](const char *name, const QString &text, const QIcon &icon, int y) {
        auto *button = new QPushButton(icon, text, this);
        button->setObjectName(QLatin1String(name));
        button->setFont(font);
        // With auto-default off, Enter goes to the default button, 确 定, whichever button has the
        // focus.
        button->setAutoDefault(false);
        button->setGeometry(244, y, 86, 52);
        return button;
    };
    QPushButton *ok = makeButton("Command1", QStringLiteral("确 定"),
                                 style()->standardIcon(QStyle::SP_DialogOkButton), 16);
    QPushButton *cancel = makeButton("Command2", QStringLiteral("取 消"),
                                     style()->standardIcon(QStyle::SP_DialogCancelButton), 76);
    // Beyond the two buttons: a look at the printout before it goes to paper.
    QPushButton *look =
        makeButton("PreviewButton", QStringLiteral("预 览"),
                   QIcon::fromTheme(QStringLiteral("document-print-preview"),
                                    style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                   148);
    look->setToolTip(QStringLiteral("在屏幕上预览所选的打印内容（仅用于输出至打印机的两项）。"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &prints::confirm);
    // Esc reaches QDialog::reject, which hides the dialog like 取 消.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(look, &QPushButton::clicked, this, &prints::preview);

    // The offset is the parent's centre minus the dialog's own centre, so the dialog opens centred
    // over its parent.
    if (parent)
        move(parent->geometry().center() - rect().center());
}

// Only records the choice; nothing is output until confirm or preview.
void prints::chooseOption(int index) {
    m_choice = index;
}

// The texts are copied as the boxes show them, with no parsing. themeLabel becomes the page title.
PrintLayout::SingleResultInput prints::singleInput(const PrintSource &source) {
    PrintLayout::SingleResultInput input;
    input.title = source.themeLabel;
    input.itemName = source.itemName;
    input.publisher = source.publisher;
    input.highest = source.highest;
    input.lowest = source.lowest;
    input.average = source.average;
    input.prior = source.prior;
    input.additional = source.additional;
    input.finalScore = source.finalScore;
    return input;
}

WordResultInput prints::wordInput(const PrintSource &source) {
    WordResultInput input;
    input.themeLabel = source.themeLabel;
    input.itemName = source.itemName;
    input.publisher = source.publisher;
    input.highest = source.highest;
    input.lowest = source.lowest;
    input.average = source.average;
    input.prior = source.prior;
    input.additional = source.additional;
    input.finalScore = source.finalScore;
    return input;
}

// With 0 or 1 items, option 1 prints the single-result page instead.
bool prints::printsTable(const PrintSource &source) const {
    return source.itemCount > 1;
}

void prints::confirm() {
    const PrintSource source = m_source();
    MessageBoxes &boxes = *m_services.boxes;
    ExportPlace place;
    place.folder = m_services.documentsFolder;
    // The time handed to the exports comes from the injected clock when there is one.
    place.now = m_services.clock ? m_services.clock->now() : QDateTime::currentDateTime();
    switch (m_choice) {
        case 0:
            SingleResultPrintout(singleInput(source), *m_services.printer, boxes);
            break;
        case 1:
            // Without a database, or with a single item, the table cannot be built, and the single
            // page is printed instead.
            if (printsTable(source) && source.db)
                AllResultsPrintout(*source.db, source.position, source.themeLabel,
                                   *m_services.printer, boxes);
            else
                SingleResultPrintout(singleInput(source), *m_services.printer, boxes);
            break;
        case 2:
            WordExport(wordInput(source), place, *m_services.opener, boxes);
            break;
        case 3: {
            QString error;
            // With no database there is nothing to export. The switch leaves, and the dialog is
            // accepted without a message.
            if (!source.db) {
                break;
            }
            // Tens of thousands of items take seconds: the progress shows after the first one.
            const std::unique_ptr<QProgressDialog> progress =
                delayedProgress(this, QStringLiteral("正在输出全部结果至EXCEL文档……"));
            const bool exported =
                ExcelExport(*source.db, source.themeLabel, place, *m_services.opener, &error,
                            nullptr, [&progress = *progress](int done, int total) {
                                // The last step, packing the file, stays open.
                                progress.setMaximum(total + 1);
                                progress.setValue(done);
                            });
            // The progress is closed before any error box, so that the box does not open under it.
            progress->close();
            if (!exported) {
                // The dialog stays open after the workbook's failure.
                boxes.show(MessageBoxes::Icon::Critical, QString(), error);
                return;
            }
            break;
        }
        default:
            break;
    }
    // Hidden, not discarded: the choice stays for the next opening.
    accept();
}

void prints::preview() {
    const PrintSource source = m_source();
    MessageBoxes &boxes = *m_services.boxes;
    // The same condition as option 1 in confirm, so the preview shows the same printout that 确 定
    // would print.
    if (m_choice == 1 && printsTable(source) && source.db) {
        QString error;
        // When there are no rows, error holds the reason shown below.
        const std::optional<QVector<ResultRow>> rows = allResultsRows(*source.db, &error);
        // The scoring window goes on with its item, as after printing.
        source.db->goToItem(source.position);
        if (!rows) {
            boxes.show(MessageBoxes::Icon::Critical, QString(), error);
            return;
        }
        showPrintPreview(PrintLayout::resultsTable(*rows, source.themeLabel), boxes, this);
    } else if (m_choice == 0 || m_choice == 1) {
        QString error;
        const std::optional<PrintDocument> page =
            PrintLayout::singleResult(singleInput(source), &error);
        if (!page) {
            boxes.show(MessageBoxes::Icon::Critical, QString(), error);
            return;
        }
        showPrintPreview(*page, boxes, this);
    } else {
        boxes.show(MessageBoxes::Icon::Exclamation, QStringLiteral("打印预览"),
                   QStringLiteral(
                       "预览只用于输出至打印机的两项，WORD文档及EXCEL文档请在相应程序中查看。"));
    }
}
