#pragma once

#include <QObject>
#include <QString>

#include "shared/lan/tokenset.h"

class AudienceFeed;
class LanService;
struct AudienceView;

// The hall's view on any screen with a browser: a read-only page at "/v/<token>" on the judges'
// phone service, with one address of its own for every viewer (never a judge's). Each viewer gets
// the view when it connects and every change afterwards; a viewer that sends anything but a ping
// is cut off, so a viewer can never submit.
class AudienceViewers : public QObject {
    Q_OBJECT
public:
    // Adds the viewers' route to `lan`, which must not have been started yet.
    AudienceViewers(LanService &lan, AudienceFeed &feed, QObject *parent = nullptr);

    // "/v/<token>": the path of the viewers' page.
    QString pagePath() const;
    // A new address: the viewers on the old one are cut off at once.
    void renewToken();
    int viewerCount() const;

    // The message every viewer gets for a view.
    static QByteArray message(const AudienceView &view);

signals:
    // A viewer connected or went away, or the address changed.
    void viewersChanged();

private:
    void broadcast(const AudienceView &view);

    LanService &m_lan;
    AudienceFeed &m_feed;
    TokenSet m_token{1};
    int m_route = -1;
};
