#pragma once
// The lines quarrow-render reads and writes: one JSON object per line, a
// request on standard input, its result on standard output
// (docs/render-helper.md).
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quarrow::render {

struct RenderRequest {
    QString url;
    int deadlineMs = 20000;  // the whole page: load, settling, scrolling
    int settleMs = 500;      // no new request for this long counts as quiet
    QString userAgent;       // empty: the engine's own
    QSet<QString> blockedHosts;  // exact host names, compared in lower case
};

struct RenderResult {
    QString url;
    bool ok = false;
    bool timedOut = false;
    QString error;
    QString html;
    QStringList requested;
    int blocked = 0;
};

// The request on one input line; nullopt with the reason for a line that is
// not a request object with a url.
std::optional<RenderRequest> ParseRenderRequest(const QByteArray& line, QString* error);

// The result as one line of compact JSON, ending in a newline.
QByteArray RenderResultLine(const RenderResult& result);

}  // namespace quarrow::render
