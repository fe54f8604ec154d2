#pragma once
// Notes what the cookie store went through while one page was rendered:
// every cookie added, changed or removed, by the page's loads or its
// scripts, kept as its last state. The cookies handed in with the request
// are left out when the page left them as they were.
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QStringList>

class QWebEngineCookieStore;

namespace quarrow::render {

class CookieJournal : public QObject {
public:
    explicit CookieJournal(QWebEngineCookieStore* store, QObject* parent = nullptr);

    // Starts a new page, whose request hands in these cookies.
    void start(const QList<QNetworkCookie>& handedIn);
    // True once the store has taken every handed-in cookie it will keep (the
    // store takes them on a thread of its own).
    bool handedInTaken() const;
    // {"host", "setCookie"} for every cookie changed since start(), in the
    // order first seen.
    QJsonArray changes() const;

private:
    struct Change {
        QNetworkCookie cookie;
        bool removed = false;
    };
    void note(const QNetworkCookie& cookie, bool removed);

    QList<QNetworkCookie> m_handedIn;
    QStringList m_order;
    QHash<QString, Change> m_changes;
};

}  // namespace quarrow::render
