#pragma once

#include <QDialog>
#include <QTextCursor>
#include <functional>

class QTextEdit;

// Fills a text box with the operating order: the centred heading 现场评审子系统操作顺序, an empty
// line and `lines`. Returns a cursor on the heading.
QTextCursor showOperatingOrder(QTextEdit *box, const QStringList &lines);

// The operating-order dialog of the scoring window. Hidden, not destroyed, when closed.
class UserHelp : public QDialog {
    Q_OBJECT
public:
    explicit UserHelp(std::function<void()> showHelp, QWidget *parent = nullptr);

    // The lines under the heading, as the dialog shows them.
    static QStringList operatingOrderLines();

private:
    std::function<void()> m_showHelp;
};
