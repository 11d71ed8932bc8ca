#pragma once

#include <QDialog>
#include <QString>

class MessageBoxes;
class QComboBox;
class QLabel;
class QPushButton;
class StageService;

// The operator's board of the stage display on the local network: the switch, the address the
// tablet and the phone use, and the QR codes of the lectern page (read only) and of the chair's
// control page, each with its own renewal.
class StageBoard : public QDialog {
    Q_OBJECT
public:
    StageBoard(StageService &service, MessageBoxes &boxes, QWidget *parent = nullptr);

    // The full addresses as the QR codes hold them; empty while stopped.
    QString viewerAddress() const;
    QString controlAddress() const;

    void switchService();  // 开启服务 / 停止服务
    void renewViewer();
    void renewControl();

private:
    struct Card {
        QLabel *code = nullptr;
        QLabel *address = nullptr;
        QPushButton *renew = nullptr;
        QString shown;
        bool drawn = false;
    };

    QString addressOf(const QString &path) const;
    void showCard(Card &card, const QString &address);
    void refresh();

    StageService &m_service;
    MessageBoxes &m_boxes;
    quint16 m_lastPort = 0;
    QPushButton *m_switch = nullptr;
    QLabel *m_state = nullptr;
    QComboBox *m_host = nullptr;
    QLabel *m_counts = nullptr;
    Card m_viewer;
    Card m_control;
};
