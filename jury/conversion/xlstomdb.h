#pragma once

// The conversion dialog: a spreadsheet file of review items (.xls, .xlsx, .ods or .csv) becomes a
// new review database.
//
// The setup dialog's third option shows it through run(). The dialog is kept between showings
// (lists, boxes and choices stay as they were left) until the user closes it by its close box;
// then discarded() is true and the owner deletes it, so the next showing starts afresh.
// A successful conversion puts the new database into the ReviewSession (database, path, file
// name, theme label text); the scoring window then refills its lists and shows the theme label.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "jury/conversion/convertspreadsheet.h"
#include "jury/conversion/folderbrowse.h"
#include "jury/conversion/spreadsheetsource.h"

class FolderLists;
class MessageBoxes;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
struct ReviewSession;

class XlsToMdb : public QDialog {
    Q_OBJECT
public:
    // dataFolder ends in '/'; theme gives the review theme typed in the setup dialog.
    XlsToMdb(ReviewSession &session, const QString &dataFolder, MessageBoxes &boxes,
             FolderPicker &picker, std::function<QString()> theme, QWidget *parent = nullptr);
    ~XlsToMdb() override;

    // Shows the dialog modally; returns when it is hidden or closed.
    void run();
    // After run(): whether the last showing ended with a conversion.
    bool converted() const { return m_converted; }
    // The close box was used: the dialog is to be deleted.
    bool discarded() const { return m_discarded; }

    // --- the actions, as the controls reach them ---
    void OpenSourceFile(const QString &listedName);
    void OpenSheet(const QString &sheetName);
    void AssignColumn(const QString &entry);
    void pickTargetFolder();    // 指定路径
    void restoreDefaults();     // 恢复默认
    void pickSourceFolder();    // 选择路径
    void ConvertSpreadsheet();  // 确　定
    void cancel();              // 取  消

    QString sourcePath() const { return m_sourcePath; }
    bool sourceOpenFailed() const { return m_sourceOpenFailed; }
    FolderLists *folderLists() const { return m_lists; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void closeSource();
    // The file name with its extension replaced by ".mdb".
    static QString databaseNameFor(const QString &fileName);

    ReviewSession &m_session;
    QString m_dataFolder;
    MessageBoxes &m_boxes;
    FolderPicker &m_picker;
    std::function<QString()> m_theme;

    QString m_sourcePath;
    std::unique_ptr<SpreadsheetSource> m_source;
    const SheetTable *m_sheet = nullptr;
    bool m_sourceOpenFailed = false;
    QString m_priorScoreType;
    QString m_savedDatabasePath;
    QString m_savedFileName;
    bool m_shownBefore = false;
    bool m_converted = false;
    bool m_discarded = false;

    FolderLists *m_lists = nullptr;
    QGroupBox *m_frame2 = nullptr;
    QComboBox *m_drive1 = nullptr;
    QPushButton *m_command0 = nullptr;
    QListWidget *m_dir1 = nullptr;
    QListWidget *m_file1 = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QComboBox *m_combo2 = nullptr;
    QListWidget *m_list1 = nullptr;
    QLabel *m_label3 = nullptr;
    QLineEdit *m_text0 = nullptr;
    QGroupBox *m_frame3 = nullptr;
    QLabel *m_label1 = nullptr;
    QLineEdit *m_text1 = nullptr;
    QPushButton *m_command3 = nullptr;
    QLabel *m_label2 = nullptr;
    QLineEdit *m_text2 = nullptr;
    QPushButton *m_command4 = nullptr;
    QRadioButton *m_option0 = nullptr;
    QLineEdit *m_text3 = nullptr;
    QRadioButton *m_option1 = nullptr;
    QLineEdit *m_text4 = nullptr;
    QRadioButton *m_option2 = nullptr;
    QLineEdit *m_text5 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
};
