#pragma once

#include <QStringList>

#include "curfew/actions/windowcloser.h"

// A desktop whose windows a test sets; a window asked to close leaves it (unless it refuses) and
// the request is written into the journal as "close:<title>".
class FakeWindowCloser : public WindowCloser {
public:
    explicit FakeWindowCloser(QStringList &journal) : m_journal(journal) {}
    QList<TopLevelWindow> windows;
    bool visible = true;
    int looks = 0;

    bool canSeeOtherWindows() const override { return visible; }
    QList<TopLevelWindow> topLevelWindows() override {
        ++looks;
        return windows;
    }
    bool requestClose(quint64 id) override {
        for (int i = 0; i < windows.size(); ++i) {
            if (windows[i].id == id) {
                m_journal << QStringLiteral("close:") + windows[i].title;
                windows.removeAt(i);
                return true;
            }
        }
        return false;
    }
    // Adds a window with a new id.
    void open(const QString &title, const QString &className = QString()) {
        windows.append({m_next++, title, className, className});
    }

private:
    QStringList &m_journal;
    quint64 m_next = 1;
};
