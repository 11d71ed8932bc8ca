#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

#include "jury/reviewdb/evaluate.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/scoresheet.h"
#include "jury/scoring/statistics.h"

class ClipPlayer;
class MessageBoxes;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class UserHelp;

// What the setup dialog hands back when it closes.
struct SetupOutcome {
    bool cancelled = false;
    bool openFailed = false;
};

// Shows the setup dialog modally and tells how it closed.
SetupOutcome runSetupDialog(Evaluate &dialog);

class Counting;

// The parts of the system the scoring window calls out to. The program's factory fills them with
// the real implementations, tests with fakes.
struct CountingServices {
    MessageBoxes *boxes = nullptr;
    // The clip player of the spoken report; no report is given without one.
    ClipPlayer *player = nullptr;
    // Opens the manual.
    std::function<void()> showHelp;
    // Shows the setup dialog modally and returns when it has closed.
    std::function<SetupOutcome(Counting &)> setup;
    // Shows the print dialog modally.
    std::function<void(Counting &)> print;
    // Shows the ranking view modally.
    std::function<void(Counting &)> ranking;
    // Shows the judges' phone service; without it the window offers none.
    std::function<void(Counting &)> judgePhones;
    // Shows the operator's controls of the hall's display; without it the window offers none.
    std::function<void(Counting &)> audienceDisplay;
    // Ends the program.
    std::function<void()> quit;
    QString appDir;      // ends in '/'
    QString dataFolder;  // ends in '/'
};

// The scoring window: the item lists, the judge boxes, the result boxes and the button row.
class Counting : public QWidget {
    Q_OBJECT
public:
    explicit Counting(CountingServices services, QWidget *parent = nullptr);
    ~Counting() override;

    // --- window state shared with the setup dialog and the conversion ---
    ReviewSession &session() { return m_session; }
    ReviewDatabase *reviewDatabase() const { return m_session.database.get(); }
    QString themeLabel() const;
    void setThemeLabel(const QString &text);
    QString appDir() const { return m_services.appDir; }
    QString dataFolder() const { return m_services.dataFolder; }
    // Item count as read at the last refill of the lists.
    int itemCount() const { return m_itemCount; }
    int currentPosition() const { return m_position; }

    // Refills both lists from the open database and shows the first item.
    void Combo_init();
    // Displays the item at the current position from storage.
    void ShowItem();

    // --- the buttons' actions, as the mouse and keyboard reach them ---
    void setupClicked();                      // left click on 初始设置
    void insertItem();                        // 插入项目
    void deleteItem();                        // 删除项目
    void runStatistics(StatisticsMode mode);  // 数据统计, by button
    void printClicked();                      // left click on 打印报分
    void spokenReport();                      // right button on 打印报分
    void startNameEditing();                  // right button on 切换评委
    void confirmNames();                      // the confirmation button
    void switchJudgeLabels();                 // left click on 切换评委
    void exitClicked();                       // 退出系统
    void showUserHelp();                      // right button on the background or on 初始设置
    void chooseItem(int index);               // an entry of 评审项目 or 发布者 chosen

    // A score sent from judge 1 … 20's phone for the item on display: it fills the judge's box as
    // if typed, marked by its own background until the item is computed or shown again, or the
    // operator edits the box. False (and the box untouched) while judge names are being edited
    // or no item is on display.
    bool putPhoneScore(int judge, const QString &value);
    bool phoneMarked(int judge) const;
    // The names of the judges as stored, with "N号评委" where none is stored.
    std::array<QString, JudgeCount> judgeDisplayNames() const;

    bool namesShown() const { return m_namesShown; }
    bool editingNames() const { return m_editingNames; }
    UserHelp *userHelp() const { return m_userHelp; }
    // The sheet as the boxes hold it now.
    ScoreSheet sheetFromBoxes() const;
    // The lines of the start panel under its heading.
    static QStringList startPanelLines();

signals:
    // An item was shown in the boxes from storage, or the lists were refilled empty.
    // `afterStatistics`: the showing that follows a stored statistics run.
    void itemDisplayed(bool afterStatistics);
    // The judges' names were stored.
    void judgeNamesChanged();
    // The text of a judge box or a result box changed, typed, from a phone or from storage.
    void boxesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void setTabOrder();
    // Combo_init showing the item at `position` instead of the first (LastItem: the last one;
    // a position outside the refilled lists: the first).
    static constexpr int LastItem = -1;
    void refillLists(int position);
    void showSheet(const ScoreSheet &sheet);
    void showMarks(const ScoreSheet &sheet);
    void scanScores();
    void selectPosition(int position);
    void updateRecordInformation();
    void hideStartPanel();
    void showHint(QPushButton *button);
    void hideHint();
    bool judgeKeyPress(QKeyEvent *event);
    // The right-button variant of a button (also the Menu key and Shift+F10); false for a
    // button that has none.
    bool rightButtonAction(QPushButton *button);
    void centreThemeLabel();
    void storageError();
    bool confirmExit();
    void setJudgeLabels(const std::array<QString, JudgeCount> &labels);
    void setRowReachable(bool reachable);
    void clearPhoneMark(int index);

    CountingServices m_services;
    ReviewSession m_session;
    int m_itemCount = 0;
    int m_position = 0;

    bool m_editingNames = false;
    bool m_namesShown = false;
    std::array<QString, JudgeCount> m_savedScores;
    bool m_leaving = false;
    bool m_showingStored = false;
    // Judge boxes filled from a phone, with the background each had before.
    std::array<bool, JudgeCount> m_phoneMarked{};
    std::array<QColor, JudgeCount> m_colourBeforePhone{};

    QLabel *m_label1 = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QGroupBox *m_frame3 = nullptr;
    QComboBox *m_item = nullptr;
    QComboBox *m_issue = nullptr;
    QLineEdit *m_text1 = nullptr;
    QLineEdit *m_highest = nullptr;      // Text3
    QLineEdit *m_lowest = nullptr;       // Text4
    QLineEdit *m_average = nullptr;      // Text5
    QLineEdit *m_prior = nullptr;        // Text6
    QLineEdit *m_additional = nullptr;   // Text7
    QLineEdit *m_final = nullptr;        // Text8
    QLineEdit *m_priorWeight = nullptr;  // Text10
    QLineEdit *m_finalWeight = nullptr;  // Text11
    std::array<QLabel *, JudgeCount> m_judgeLabels{};
    std::array<QLineEdit *, JudgeCount> m_judgeBoxes{};
    QPushButton *m_setup = nullptr;         // Command1
    QPushButton *m_print = nullptr;         // Command2
    QPushButton *m_insert = nullptr;        // Command3
    QPushButton *m_delete = nullptr;        // Command4
    QPushButton *m_statistics = nullptr;    // Command5
    QPushButton *m_ranking = nullptr;       // Command6
    QPushButton *m_exit = nullptr;          // Command7
    QPushButton *m_roster = nullptr;        // Command8
    QPushButton *m_confirmNames = nullptr;  // Command9
    QPushButton *m_phones = nullptr;        // the judges' phone service
    QPushButton *m_audience = nullptr;      // the hall's display
    QTextEdit *m_moveInfo = nullptr;
    QTextEdit *m_startPanel = nullptr;  // Text2
    UserHelp *m_userHelp = nullptr;
};
