#pragma once

// The logic of the conversion dialog: the column entries it lists, the checks on assigning a
// column to a role, and the conversion of a worksheet into a new review database.

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "jury/conversion/spreadsheetsource.h"

class MessageBoxes;
struct ReviewSession;

namespace SpreadsheetConversion {

// The three role prompts; a role box counts as unassigned while it starts like them.
extern const QString ItemNamePrompt;
extern const QString PublisherPrompt;
extern const QString PriorScorePrompt;
bool isUnassigned(const QString &roleBoxText);

// Column list lines: name + " 【" + type name + "：" + size + "】". A type code without a name
// keeps the type name of the column before it (none for the first column).
QStringList fieldEntries(const QVector<SheetColumn> &columns);
// The three characters after the first "【" (empty when there is none).
QString typePart(const QString &entry);
// Everything before the first "【", blanks trimmed.
QString columnName(const QString &entry);

enum class Role { ItemName, Publisher, PriorScore };
// Whether a column of that type part may take the role.
bool accepts(Role role, const QString &typePart);
// The refusal box of a role: title and text.
QString refusalTitle(Role role);
QString refusalText(Role role);

// Longest item name and publisher a review database holds.
constexpr int TextFieldLength = 50;

// What the dialog holds when 确　定 is pressed.
struct ConversionChoice {
    bool sourceOpenFailed = false;
    // The open worksheet; null when none is open (after a conversion closed the workbook).
    const SheetTable *sheet = nullptr;
    QString itemNameBox;
    QString publisherBox;
    QString priorScoreBox;
    QString priorScoreType;  // type part of the prior-score column
    QString targetPath;      // the target file box
    QString theme;           // the review theme of the setup dialog
};

struct ConversionOutcome {
    enum class Status {
        Refused,       // a warning was shown; nothing was created
        Declined,      // the target exists and the user chose not to replace it
        CreateFailed,  // the database could not be created (the error box was shown)
        Converted,     // the new database is in the session
    };
    Status status = Status::Refused;
    int appended = 0;
    // Rows and fields that were cut or left empty, one line each.
    QStringList problems;
};

// Rows written so far of all rows, reported now and then while the items are written.
using RowProgress = std::function<void(int done, int total)>;

// Checks the choice, creates the review database at the target path (asking before replacing a
// file), appends one item per data row whose name and publisher are filled, and puts the new
// database into the session. The new file appears under the target path only with every row
// written; a file it replaces stays until then, and a failure leaves it as it was. Names and
// publishers longer than the field are cut to it and prior scores that do not fit are left
// empty; both are listed in one message at the end.
ConversionOutcome ConvertSpreadsheet(const ConversionChoice &choice, ReviewSession &session,
                                     MessageBoxes &boxes, const RowProgress &progress = {});

// The items a worksheet gives (also used by the benchmark): one per data row whose name and
// publisher are filled; problems as in ConversionOutcome.
struct ReviewItemValues {
    int sheetRow = 0;  // the row's number in the worksheet (the heading is row 1)
    QString name;
    QString publisher;
    bool hasPriorScore = false;
    float priorScore = 0;
};
QVector<ReviewItemValues> itemsOf(const SheetTable *sheet, const ConversionChoice &choice,
                                  QStringList *problems);

}  // namespace SpreadsheetConversion
