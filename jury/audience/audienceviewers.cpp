/*
 * Serves the hall's view to browsers through the LAN service. It adds a read-only route under "v"
 * whose token comes from a single-holder TokenSet, serves the viewer page from Qt resources, and
 * sends one JSON message per view. A socket that connects gets the current view at once; later
 * views go out through broadcast on each viewChanged. Renewing the token closes the sockets of
 * holder 1.
 */
#include "audienceviewers.h"

#include <QFile>
#include <QJsonDocument>
#include <QWebSocket>

#include "jury/audience/audiencefeed.h"
#include "shared/lan/lanservice.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this file-scope function.
static void loadViewerPage() {
    Q_INIT_RESOURCE(audience);
}

namespace {

const QString kRenewed = QStringLiteral("观众链接已更换，请向工作人员索取新的二维码。");

QByteArray viewerPage() {
    loadViewerPage();
    QFile page(QStringLiteral(":/audience/viewerpage.html"));
    // A missing resource gives an empty page.
    if (!page.open(QIODevice::ReadOnly))
        return QByteArray();
    return page.readAll();
}

}  // namespace

AudienceViewers::AudienceViewers(LanService &lan, AudienceFeed &feed, QObject *parent)
    : QObject(parent), m_lan(lan), m_feed(feed) {
    LanService::Route route;
    // "/v/<token>" for the page, "/v/<token>/ws" for its connection.
    route.prefix = QByteArrayLiteral("v");
    route.holderFor = [this](const QString &token) { return m_token.holderFor(token); };
    route.page = viewerPage();
    route.readOnly = true;
    // A viewer joining late gets the current view instead of waiting for the next change.
    route.opened = [this](QWebSocket *socket, int) {
        socket->sendTextMessage(QString::fromUtf8(message(m_feed.view())));
        emit viewersChanged();
    };
    route.closed = [this](QWebSocket *, int) { emit viewersChanged(); };
    m_route = m_lan.addRoute(std::move(route));
    connect(&m_feed, &AudienceFeed::viewChanged, this, &AudienceViewers::broadcast);
}

QString AudienceViewers::pagePath() const {
    // Holder 1 is the only holder of the set built with m_token{1}.
    return QStringLiteral("/v/") + m_token.token(1);
}

void AudienceViewers::renewToken() {
    m_token.renewAll();
    // Closes holder 1's sockets with the token-invalid code and the kRenewed text, so open pages
    // learn why they were cut off.
    m_lan.closeHolder(m_route, 1, LanService::kCloseTokenInvalid, kRenewed);
    emit viewersChanged();
}

int AudienceViewers::viewerCount() const {
    return int(m_lan.sockets(m_route).size());
}

// Builds the same object as broadcast(); the two must stay in step so that first and later
// messages look alike.
QByteArray AudienceViewers::message(const AudienceView &view) {
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("view")},
                                     {QStringLiteral("view"), view.toJson()}})
        .toJson(QJsonDocument::Compact);
}

void AudienceViewers::broadcast(const AudienceView &view) {
    // Written out once for every viewer.
    m_lan.broadcast(m_route, QJsonObject{{QStringLiteral("type"), QStringLiteral("view")},
                                         {QStringLiteral("view"), view.toJson()}});
}
