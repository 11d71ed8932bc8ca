#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QTextEdit;

// The operating-order dialog of the scoring window. Hidden, not destroyed, when closed.
class UserHelp : public QDialog {
    Q_OBJECT
public:
    explicit UserHelp(std::function<void()> showHelp, QWidget *parent = nullptr);

    // The lines under the heading, as the dialog shows them.
    static QStringList operatingOrderLines();

private:
    std::function<void()> m_showHelp;
    QTextEdit *m_text = nullptr;
};
