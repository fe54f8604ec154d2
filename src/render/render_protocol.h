#pragma once
// The lines quarrow-render reads and writes: one JSON object per line, a
// request on standard input, its result on standard output
// (docs/render-helper.md).
#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QNetworkCookie>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quarrow::render {

struct RenderRequest {
    QString url;
    int deadlineMs = 20000;  // the whole page: load, settling, scrolling
    int settleMs = 250;      // no new request or answer for this long counts as quiet
    QString userAgent;       // empty: the engine's own
    QSet<QString> blockedHosts;  // exact host names, compared in lower case
    bool askFilter = false;      // every other request of the page is asked about
    QList<QNetworkCookie> cookies;  // put into the cookie store before the page loads
    // Answers the page's own server when it asks for a login; never written anywhere.
    struct Login {
        QString user, password;
    };
    std::optional<Login> login;
};

struct RenderResult {
    QString url;
    bool ok = false;
    bool timedOut = false;
    QString error;
    QString html;
    QStringList requested;
    int blocked = 0;
    QJsonArray setCookies;  // {"host", "setCookie"} for each cookie the page changed
};

// The request on one input line; nullopt with the reason for a line that is
// not a request object with a url.
std::optional<RenderRequest> ParseRenderRequest(const QByteArray& line, QString* error);

// The result as one line of compact JSON, ending in a newline.
QByteArray RenderResultLine(const RenderResult& result);

// The question about one request of the page, as one line.
QByteArray FilterQuestionLine(const QUrl& url);

// The answer on an input line ({"allow": true|false}); nullopt for any
// other line (a request).
std::optional<bool> ParseFilterAnswer(const QByteArray& line);

}  // namespace quarrow::render
