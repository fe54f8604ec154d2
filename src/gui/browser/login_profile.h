#pragma once
// The browser profile a login in the pane uses: the data directory's own
// ("browser-login"), kept on disk with its session cookies too, so that a
// login still holds after the window was closed and opened again.
//
// The cookie store tells of the cookies it adds and removes, but does not
// list those it read back from disk (loadAllCookies() reports nothing in the
// engine this builds with). So the profile keeps its own list of what the
// store holds, in "cookies.txt" beside the store (mode 0600), read at start
// and written at every change.
#include <QList>
#include <QNetworkCookie>
#include <QObject>

class QWebEngineProfile;

namespace quarrow::gui {

class TLoginProfile : public QObject {
    Q_OBJECT
public:
    explicit TLoginProfile(QObject* parent = nullptr);
    ~TLoginProfile() override;

    QWebEngineProfile* profile() const { return m_profile; }
    // Every cookie the profile holds now.
    const QList<QNetworkCookie>& Cookies() const { return m_cookies; }

    // DATADIR/browser-login.
    static QString StoragePath();

signals:
    void CookiesChanged();

private:
    void Added(const QNetworkCookie& cookie);
    void Removed(const QNetworkCookie& cookie);
    void Save() const;

    QWebEngineProfile* m_profile = nullptr;
    QList<QNetworkCookie> m_cookies;
};

}  // namespace quarrow::gui
