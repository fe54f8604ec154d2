#pragma once
// Sees every request a page makes (documents, frames, scripts, style sheets,
// images, fonts, media, fetch and XMLHttpRequest), notes its address and
// refuses those to blocked hosts, and, when the page's request says so,
// those the caller refuses when asked. The engine calls it on the main thread.
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace quarrow::render {

class FilterQuestions;

class RequestRecorder : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // `questions` carries the questions about requests to the caller.
    explicit RequestRecorder(FilterQuestions* questions, QObject* parent = nullptr);

    // Starts a new page: forgets what the last one requested and what the
    // caller answered. With askFilter, every request but the page's own
    // document (`document`) is asked about.
    void reset(const QSet<QString>& blockedHosts, bool askFilter, const QUrl& document);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The addresses requested and let through, each once, in the order seen.
    const QStringList& requested() const { return m_requested; }
    int blocked() const { return m_blocked; }
    // Milliseconds since the last request was seen (or since reset()).
    qint64 quietFor() const { return m_sinceLast.elapsed(); }

private:
    bool allowed(const QUrl& url);

    FilterQuestions* m_questions;
    QSet<QString> m_blockedHosts;
    bool m_askFilter = false;
    QString m_document;
    QHash<QString, bool> m_answers;  // the caller's answers for this page, by address
    QStringList m_requested;
    QSet<QString> m_seen;
    int m_blocked = 0;
    QElapsedTimer m_sinceLast;
};

}  // namespace quarrow::render
