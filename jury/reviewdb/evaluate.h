#pragma once

// The initial setup dialog of the scoring program: the review theme and one of three ways to get
// the review database (create a new one, open an existing one, convert a spreadsheet).
//
// How the scoring window uses it
// ------------------------------
// The scoring window keeps its one review database in a ReviewSession and hands that session to
// the dialog when it builds it, together with DataFolder, the message boxes, the folder picker and
// the conversion hand-over. Its 初始设置 button then calls run(), which shows the dialog modally
// and returns when the dialog is hidden again. The dialog is built once and kept for the whole
// run: every later run() shows the controls as they were left.
//
// After run() returns:
//   - cancelled(): 取 消, Esc or the close box; the session is exactly as before.
//   - openFailed(): OK tried to open or create a database and failed (the error box was shown).
//     The previously open database, its path and file name stay in the session; only the theme
//     label text is emptied after a failed open.
//   - otherwise, when session.databasePath is not empty, the session holds the database that was
//     opened or created (database, databasePath, fileName, themeLabelText). The scoring window
//     then refills its lists (Combo_init), shows session.themeLabelText in its theme label,
//     numbers its judge labels, shows the first item and enables its buttons.
//   In every case the theme label should show session.themeLabelText afterwards.
// A blank file name with the create option closes the dialog and changes nothing; answering No
// to replacing an existing file keeps the dialog open for another name.
//
// With the conversion option, OK hides the dialog and calls the conversion hand-over; the
// conversion puts the database it created into the same session itself.

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "jury/conversion/folderbrowse.h"
#include "jury/reviewdb/folderlists.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "shared/desktop/messageboxes.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// What the scoring program keeps of its one review database while it runs.
struct ReviewSession {
    // The open review database; null until the first successful setup.
    std::unique_ptr<ReviewDatabase> database;
    // Counts the databases put into the session, so that a database replaced by a new file of
    // the same name is still told apart from it.
    quint64 opened = 0;
    // Full path of the database ('/' separators); empty when no database is in use.
    QString databasePath;
    // The database's file name, shown in the scoring window's record information.
    QString fileName;
    // Text of the scoring window's theme label: "【" + theme + "】" once a database is open.
    QString themeLabelText = QStringLiteral("【适用于项目评审、论文发布、歌手大赛、竞技娱乐等】");
};

class Evaluate : public QDialog {
    Q_OBJECT
public:
    // dataFolder: the default folder of new databases (ending in '/'). The conversion hand-over
    // shows the conversion dialog modally; without one the conversion option does nothing.
    Evaluate(ReviewSession &session, const QString &dataFolder, MessageBoxes &boxes,
             FolderPicker &picker, std::function<void()> conversionHandOver = {},
             QWidget *parent = nullptr);

    // Today's date for the proposed file name; the system date unless set.
    void setDateSource(std::function<QDate()> today) { m_today = std::move(today); }

    // Shows the dialog modally; returns when it is hidden by OK, Cancel, Esc or the close box.
    void run();

    bool cancelled() const { return m_cancelled; }
    bool openFailed() const { return m_openFailed; }

    // The review theme as typed (the conversion stores it in the database it creates).
    QString theme() const;

    // The mounted volumes offered by the drive list (see FolderLists::volumeRoots).
    static QStringList volumeRoots();

public slots:
    // Cancel, Esc and the close box.
    void reject() override;

private:
    void buildControls();
    void prepareFirstShowing();
    void chooseOption();

    // File choice.
    void fileTypeChanged(int index);
    void fileClicked(QListWidgetItem *item);
    void choosePathClicked();

    // New database.
    void browseClicked();
    void resetClicked();

    void okClicked();
    void openExisting();
    // False when the dialog is to stay open.
    bool createNew();

    ReviewSession &m_session;
    QString m_dataFolder;
    MessageBoxes &m_boxes;
    FolderPicker &m_picker;
    std::function<void()> m_conversionHandOver;
    std::function<QDate()> m_today;

    bool m_shownBefore = false;
    bool m_cancelled = false;
    bool m_openFailed = false;

    // Fills and follows the drive, folder and file lists.
    FolderLists *m_lists = nullptr;

    QLabel *m_label1 = nullptr;
    QLineEdit *m_text1 = nullptr;
    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    QRadioButton *m_option3 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;

    QGroupBox *m_frame2 = nullptr;
    QComboBox *m_drive1 = nullptr;
    QPushButton *m_command4 = nullptr;
    QListWidget *m_dir1 = nullptr;
    QComboBox *m_combo1 = nullptr;
    QListWidget *m_file1 = nullptr;
    QLineEdit *m_text3 = nullptr;

    QGroupBox *m_frame3 = nullptr;
    QLabel *m_label15 = nullptr;
    QLineEdit *m_text4 = nullptr;
    QPushButton *m_command3 = nullptr;
    QLabel *m_label2 = nullptr;
    QLineEdit *m_text2 = nullptr;
    QPushButton *m_command0 = nullptr;

    QGroupBox *m_frame6 = nullptr;
    QPlainTextEdit *m_text5 = nullptr;
};
