#include "render/request_recorder.h"

#include "render/filter_questions.h"

namespace quarrow::render {

namespace {

// The address as the engine asks for it: no fragment, no default port.
QString Comparable(QUrl url) {
    if ((url.scheme() == "http" && url.port() == 80) || (url.scheme() == "https" && url.port() == 443))
        url.setPort(-1);
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

}  // namespace

RequestRecorder::RequestRecorder(FilterQuestions* questions, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_questions(questions) {}

void RequestRecorder::reset(const QSet<QString>& blockedHosts, bool askFilter, const QUrl& document) {
    m_blockedHosts = blockedHosts;
    m_askFilter = askFilter;
    m_document = Comparable(document);
    m_answers.clear();
    m_requested.clear();
    m_seen.clear();
    m_blocked = 0;
    m_sinceLast.start();
}

void RequestRecorder::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    // Inline data and the page's own blobs are no server's addresses.
    if (url.scheme() == "data" || url.scheme() == "blob") return;
    const bool allow = allowed(url);
    // Counted after a question's answer: the request starts only then.
    m_sinceLast.start();
    if (!allow) {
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

bool RequestRecorder::allowed(const QUrl& url) {
    if (m_blockedHosts.contains(url.host().toLower())) return false;
    if (!m_askFilter) return true;
    const QString address = Comparable(url);
    if (address == m_document) return true;
    const auto known = m_answers.constFind(address);
    if (known != m_answers.constEnd()) return *known;
    const bool answer = m_questions->ask(url);
    m_answers.insert(address, answer);
    return answer;
}

}  // namespace quarrow::render
