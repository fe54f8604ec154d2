#pragma once
// Sees every request a page makes (documents, frames, scripts, style sheets,
// images, fonts, media, fetch and XMLHttpRequest), notes its address and
// refuses those to blocked hosts. The engine calls it on the main thread.
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QWebEngineUrlRequestInterceptor>

namespace quarrow::render {

class RequestRecorder : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Starts a new page: forgets what the last one requested.
    void reset(const QSet<QString>& blockedHosts);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The addresses requested and let through, each once, in the order seen.
    const QStringList& requested() const { return m_requested; }
    int blocked() const { return m_blocked; }
    // Milliseconds since the last request was seen (or since reset()).
    qint64 quietFor() const { return m_sinceLast.elapsed(); }

private:
    QSet<QString> m_blockedHosts;
    QStringList m_requested;
    QSet<QString> m_seen;
    int m_blocked = 0;
    QElapsedTimer m_sinceLast;
};

}  // namespace quarrow::render
