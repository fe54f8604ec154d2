#include "render/request_recorder.h"

namespace quarrow::render {

void RequestRecorder::reset(const QSet<QString>& blockedHosts) {
    m_blockedHosts = blockedHosts;
    m_requested.clear();
    m_seen.clear();
    m_blocked = 0;
    m_sinceLast.start();
}

void RequestRecorder::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    // Inline data and the page's own blobs are no server's addresses.
    if (url.scheme() == "data" || url.scheme() == "blob") return;
    m_sinceLast.start();
    if (m_blockedHosts.contains(url.host().toLower())) {
        info.block(true);
        ++m_blocked;
        return;
    }
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!m_seen.contains(address)) {
        m_seen.insert(address);
        m_requested << address;
    }
}

}  // namespace quarrow::render
