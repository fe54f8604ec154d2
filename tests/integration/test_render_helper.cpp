// quarrow-render as its caller runs it: a process fed requests on standard
// input, one JSON line each, answering one JSON line each, against nginx.
#include "support/servers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

using namespace quarrow::test;

namespace {

// The text and the link come from a JSON file the script fetches.
const QByteArray kScriptBuiltPage =
    "<!DOCTYPE html><html><head><title>Built</title></head><body><div id=\"out\"></div><script>"
    "fetch('data.json').then(function (r) { return r.json(); }).then(function (data) {"
    " var p = document.createElement('p'); p.textContent = data.text;"
    " var a = document.createElement('a'); a.href = data.link; a.textContent = 'next';"
    " var out = document.getElementById('out'); out.appendChild(p); out.appendChild(a); });"
    "</script></body></html>";
const QByteArray kData = R"({"text": "Written by the script", "link": "second-page.html"})";

// The picture is asked for only once it is scrolled into view.
const QByteArray kGallery =
    "<!DOCTYPE html><html><body><div style=\"height: 5000px\">spacer</div>"
    "<img id=\"late\" data-src=\"lazy.gif\" width=\"10\" height=\"10\"><script>"
    "new IntersectionObserver(function (entries, observer) { entries.forEach(function (e) {"
    " if (e.isIntersecting) { e.target.src = e.target.dataset.src; observer.disconnect(); } }); })"
    ".observe(document.getElementById('late'));"
    "</script></body></html>";

// Asks for something every 100 ms, so the network is never quiet; leaves a
// mark in the page's storage for the next page of the same run.
const QByteArray kNeverQuiet =
    "<!DOCTYPE html><html><body><p>busy</p><script>"
    "localStorage.setItem('mark', 'left by the busy page'); var n = 0;"
    "setInterval(function () { fetch('tick.txt?n=' + (++n)); }, 100);"
    "</script></body></html>";
// Crashes the page's renderer once loaded: laying out a document nested
// this deep overflows the renderer's stack.
const QByteArray kCrashesOnceLoaded =
    "<!DOCTYPE html><html><body><p>deep</p><script>"
    "var node = document.body; for (var i = 0; i < 200000; ++i) {"
    " var child = document.createElement('span'); node.appendChild(child); node = child; }"
    "node.textContent = 'bottom';"
    "</script></body></html>";
// A page that styles itself and fills its form from a script.
const QByteArray kStyledFromScript =
    "<!DOCTYPE html><html><head><style id=\"css\">p { color: red; }</style>"
    "<style id=\"plain\">h1{color:blue}</style></head><body><p class=\"box\">x</p>"
    "<input id=\"i\"><input id=\"c\" type=\"checkbox\"><textarea id=\"t\"></textarea><script>"
    "document.getElementById('css').sheet.insertRule('.box { width: 300px; }', 1);"
    "var s = new CSSStyleSheet(); s.replaceSync('body { margin: 3px; }'); document.adoptedStyleSheets = [s];"
    "document.getElementById('i').value = 'typed'; document.getElementById('c').checked = true;"
    "document.getElementById('t').value = 'long text';"
    "customElements.define('x-card', class extends HTMLElement { constructor() { super();"
    " this.attachShadow({mode: 'open'}).innerHTML = '<b>shadow text</b><a href=\\'inner.html\\'>in</a>'; } });"
    "</script><x-card></x-card></body></html>";

const QByteArray kReadsMark =
    "<!DOCTYPE html><html><body><p id=\"mark\"></p><script>"
    "document.getElementById('mark').textContent = 'mark: ' + localStorage.getItem('mark');"
    "</script></body></html>";

// Fetches from two servers, each address twice, one after another, then
// from a blocked host: the caller is asked once per address, never about the
// blocked host, and every refused request counts.
const char kTwoHostsPage[] =
    "<!DOCTYPE html><html><body><p>two hosts</p><script>"
    "['%1', '%1', '%2', '%2', '%3'].reduce(function (done, url) { return done.then(function () {"
    " return fetch(url, {cache: 'no-store', mode: 'no-cors'}).catch(function () {}); }); }, Promise.resolve());"
    "</script></body></html>";

// The document shows the Cookie header its own request carried; its script
// shows what it can read, adds a cookie and takes one away.
const char kCookiePage[] =
    "return 200 '<!DOCTYPE html><html><body><p id=sent>sent: $http_cookie</p><p id=seen></p>"
    "<script src=cookies.js></script></body></html>';";
const QByteArray kCookieScript =
    "document.getElementById('seen').textContent = 'seen: ' + document.cookie;"
    "document.cookie = 'fromScript=1; path=/';"
    "document.cookie = 'pref=; max-age=0; path=/';";

// One run of the program.
class RenderProcess {
public:
    bool start(QString* error, const QStringList& arguments = {},
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        m_process.setProgram(QUARROW_RENDER);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(30000)) {
            *error = m_process.errorString();
            return false;
        }
        return true;
    }
    void send(const QJsonObject& request) {
        m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    }
    // The next result line (an empty object when none came within the ceiling).
    QJsonObject next() {
        QDeadlineTimer ceiling(120000);
        while (!m_process.canReadLine() && !ceiling.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(1000);
        if (!m_process.canReadLine()) return {};
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }
    // Closes the input; true when the program then ends by itself, successfully.
    bool finish() {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    // After finish(): the exit status, and whatever came after the last line read.
    int exitCode() const { return m_process.exitCode(); }
    QByteArray unread() { return m_process.readAllStandardOutput(); }
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
};

// The result of a page rendered with askFilter: each question is answered
// with answer(url) and noted in asked.
QJsonObject AnswerUntilResult(RenderProcess& process, const std::function<bool(const QUrl&)>& answer,
                              QStringList* asked) {
    for (;;) {
        const QJsonObject line = process.next();
        if (!line.contains("ask")) return line;
        *asked << line.value("ask").toString();
        process.send({{"allow", answer(QUrl(line.value("ask").toString()))}});
    }
}

QString Json(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson()); }

QStringList Requested(const QJsonObject& result) {
    QStringList list;
    for (const QJsonValue& v : result.value("requested").toArray()) list << v.toString();
    return list;
}

}  // namespace

class TestRenderHelper : public QObject {
    Q_OBJECT

    NginxServer m_site;
    NginxServer m_other;  // reached only under the blocked name "localhost"

    // Deadlines far beyond what the pages need: a busy machine makes no test fail.
    QJsonObject request(const QString& path, int deadlineMs = 60000) {
        return {{"url", m_site.url(path)}, {"deadlineMs", deadlineMs}, {"settleMs", 500},
                {"userAgent", "QuarrowTest/1.0"}, {"blockedHosts", QJsonArray{"localhost"}}};
    }

    // Renders one request in a run of its own.
    QJsonObject renderAlone(const QJsonObject& req) {
        RenderProcess process;
        QString error;
        if (!process.start(&error)) qWarning() << "quarrow-render did not start:" << error;
        process.send(req);
        const QJsonObject result = process.next();
        if (!process.finish() || result.isEmpty()) qWarning() << process.errors();
        return result;
    }

private slots:
    void initTestCase() {
        m_site.addLocation("= /slow.json", "limit_rate 2k;");
        QVERIFY2(m_site.start(), qPrintable(m_site.errorString()));
        QVERIFY2(m_other.start(), qPrintable(m_other.errorString()));
        QVERIFY(m_site.writeFile("built.html", kScriptBuiltPage));
        QVERIFY(m_site.writeFile("data.json", kData));
        QVERIFY(m_site.writeFile("gallery.html", kGallery));
        QVERIFY(m_site.writeFile("lazy.gif", QByteArray::fromBase64("R0lGODlhAQABAAAAACwAAAAAAQABAAA=")));
        QVERIFY(m_site.writeFile("busy.html", kNeverQuiet));
        QVERIFY(m_site.writeFile("tick.txt", "tick"));
        QVERIFY(m_site.writeFile("mark.html", kReadsMark));
        QVERIFY(m_site.writeFile("deep.html", kCrashesOnceLoaded));
        QVERIFY(m_site.writeFile("styled.html", kStyledFromScript));
        // An answer whose body takes seconds to arrive (nginx sends it slowly).
        QVERIFY(m_site.writeFile("slow.json", "{\"text\": \"" + QByteArray(6000, 'z') + "\"}"));
        QVERIFY(m_site.writeFile("slow.html",
                                 "<!DOCTYPE html><html><body><p id=\"out\">waiting</p><script>"
                                 "fetch('slow.json').then(function (r) { return r.json(); }).then(function (d) {"
                                 " document.getElementById('out').textContent = 'arrived ' + d.text.length; });"
                                 "</script></body></html>"));
        QVERIFY(m_other.writeFile("secret.json", "{}"));
        const QByteArray blockedPage =
            "<!DOCTYPE html><html><body><p>calls out</p><script>fetch('http://localhost:" +
            QByteArray::number(m_other.port()) + "/secret.json');</script></body></html>";
        QVERIFY(m_site.writeFile("blocked.html", blockedPage));
    }

    void pageWrittenByScript() {
        const QJsonObject result = renderAlone(request("/built.html"));
        QVERIFY2(result.value("ok").toBool(), qPrintable(QJsonDocument(result).toJson()));
        QVERIFY(!result.value("timedOut").toBool());
        const QString html = result.value("html").toString();
        QVERIFY2(html.startsWith("<!DOCTYPE html>"), qPrintable(html.left(100)));
        QVERIFY2(html.contains("<p>Written by the script</p>"), qPrintable(html));
        QVERIFY2(html.contains("<a href=\"second-page.html\">next</a>"), qPrintable(html));
        // The page's own requests only: not the engine's look for a /favicon.ico.
        QCOMPARE(Requested(result), QStringList({m_site.url("/built.html"), m_site.url("/data.json")}));
        QCOMPARE(result.value("blocked").toInt(), 0);
        // The page's requests carry the user agent asked for.
        QVERIFY(m_site.accessLog(2).join('\n').contains("QuarrowTest/1.0"));
    }

    // What scripts set through objects rather than markup is written into
    // the markup: rules added to a style sheet, a constructed sheet, field values.
    void stateOutsideTheMarkup() {
        const QJsonObject result = renderAlone(request("/styled.html"));
        QVERIFY2(result.value("ok").toBool(), qPrintable(QJsonDocument(result).toJson()));
        const QString html = result.value("html").toString();
        QVERIFY2(html.contains(".box { width: 300px; }") && html.contains("p { color: red; }"), qPrintable(html));
        QVERIFY2(html.contains("body { margin: 3px; }"), qPrintable(html));
        QVERIFY2(html.contains("value=\"typed\"") && html.contains("checked=\"\""), qPrintable(html));
        QVERIFY2(html.contains("<textarea id=\"t\">long text</textarea>"), qPrintable(html));
        QVERIFY2(html.contains("<x-card><template shadowrootmode=\"open\" shadowroot=\"open\"><b>shadow text</b>"
                               "<a href=\"inner.html\">in</a></template></x-card>"),
                 qPrintable(html));
        // A style element with nothing added keeps its own text as written.
        QVERIFY2(html.contains("<style id=\"plain\">h1{color:blue}</style>"), qPrintable(html));
    }

    // The network is not quiet while an answer is still arriving.
    void slowAnswerIsWaitedFor() {
        const QJsonObject result = renderAlone(request("/slow.html"));
        QVERIFY2(result.value("ok").toBool(), qPrintable(QJsonDocument(result).toJson()));
        QVERIFY2(result.value("html").toString().contains("<p id=\"out\">arrived 6000</p>"),
                 qPrintable(result.value("html").toString()));
    }

    void pictureLoadedWhenScrolledIntoView() {
        const QJsonObject result = renderAlone(request("/gallery.html"));
        QVERIFY2(result.value("ok").toBool(), qPrintable(QJsonDocument(result).toJson()));
        QVERIFY2(Requested(result).contains(m_site.url("/lazy.gif")), qPrintable(Requested(result).join(' ')));
        QVERIFY(result.value("html").toString().contains("src=\"lazy.gif\""));
    }

    void blockedHostIsNeverAsked() {
        const QJsonObject result = renderAlone(request("/blocked.html"));
        QVERIFY2(result.value("ok").toBool(), qPrintable(QJsonDocument(result).toJson()));
        QCOMPARE(result.value("blocked").toInt(), 1);
        for (const QString& address : Requested(result)) QVERIFY2(!address.contains("secret"), qPrintable(address));
        QVERIFY2(m_other.accessLog().isEmpty(), qPrintable(m_other.accessLog().join('\n')));
    }

    // A library that prints on standard output (here fontconfig, told to
    // debug) lands on standard error, never between the protocol's lines.
    void protocolAloneOnStandardOutput() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FC_DEBUG", "1");
        RenderProcess process;
        QString error;
        QVERIFY2(process.start(&error, {}, environment), qPrintable(error));
        process.send(request("/built.html"));
        const QJsonObject result = process.next();
        QVERIFY2(result.value("ok").toBool(), qPrintable(Json(result)));
        QVERIFY(process.finish());
        QCOMPARE(process.unread(), QByteArray());
        QVERIFY(process.errors().contains("FC_DEBUG"));
    }

    // With askFilter the caller decides about every request but the page's
    // own document; a refusal is a block, and the refused server sees nothing.
    void callerFiltersRequests_data() {
        QTest::addColumn<bool>("inputClosed");
        QTest::newRow("answered: 127.0.0.1 allowed, localhost refused") << false;
        QTest::newRow("input closed: every question refused") << true;
    }
    void callerFiltersRequests() {
        QFETCH(bool, inputClosed);
        NginxServer other;
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        QVERIFY(other.writeFile("yes.json", "{}"));
        QVERIFY(other.writeFile("no.json", "{}"));
        const QString port = QString::number(other.port());
        const QString allowedUrl = "http://127.0.0.1:" + port + "/yes.json";
        const QString refusedUrl = "http://localhost:" + port + "/no.json";
        const QString blockedUrl = "http://127.0.0.2:" + port + "/blocked.json";
        QVERIFY(m_site.writeFile("two-hosts.html",
                                 QString(kTwoHostsPage).arg(allowedUrl, refusedUrl, blockedUrl).toUtf8()));

        RenderProcess process;
        QString error;
        QVERIFY2(process.start(&error), qPrintable(error));
        QJsonObject req = request("/two-hosts.html");
        req.insert("blockedHosts", QJsonArray{"127.0.0.2"});
        req.insert("askFilter", true);
        process.send(req);
        QStringList asked;
        QJsonObject result;
        if (inputClosed) {
            QVERIFY(process.finish());
            // A question written before the end of input was seen comes first.
            result = QJsonDocument::fromJson(process.unread().trimmed().split('\n').last()).object();
        } else {
            result = AnswerUntilResult(process, [](const QUrl& url) { return url.host() == "127.0.0.1"; }, &asked);
            QVERIFY(process.finish());
        }
        QVERIFY2(result.value("ok").toBool(), qPrintable(Json(result)));
        if (inputClosed) {
            QCOMPARE(result.value("blocked").toInt(), 5);
            QCOMPARE(Requested(result), QStringList{m_site.url("/two-hosts.html")});
            QVERIFY2(other.accessLog().isEmpty(), qPrintable(other.accessLog().join('\n')));
            return;
        }
        asked.sort();
        QCOMPARE(asked, QStringList({allowedUrl, refusedUrl}));
        QCOMPARE(result.value("blocked").toInt(), 3);
        QCOMPARE(Requested(result), QStringList({m_site.url("/two-hosts.html"), allowedUrl}));
        const QStringList log = other.accessLog(2);
        QCOMPARE(log.size(), 2);
        for (const QString& line : log) QVERIFY2(line.contains("GET /yes.json"), qPrintable(line));
    }

    // Cookies handed in go with the page's first request; the cookies the
    // page's reply and script add or take away come back, those handed in
    // and left alone do not.
    void cookiesInAndOut() {
        NginxServer site;
        site.addLocation("= /cookies.html",
                         "default_type text/html;"
                         "add_header Set-Cookie 'fromServer=2; Path=/; Max-Age=3600; HttpOnly';" +
                             QString(kCookiePage));
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        QVERIFY(site.writeFile("cookies.js", kCookieScript));
        const auto cookie = [](const QString& name, const QString& value, bool httpOnly) {
            return QJsonObject{{"name", name}, {"value", value}, {"domain", "127.0.0.1"}, {"hostOnly", true},
                               {"path", "/"}, {"secure", false}, {"httpOnly", httpOnly}, {"expires", 0}};
        };
        QJsonObject req = request("/cookies.html");
        req.insert("url", site.url("/cookies.html"));
        req.insert("cookies", QJsonArray{cookie("session", "s1", true), cookie("pref", "dark", false)});
        const QJsonObject result = renderAlone(req);
        QVERIFY2(result.value("ok").toBool(), qPrintable(Json(result)));
        const QString html = result.value("html").toString();
        const QRegularExpression sent("<p id=\"sent\">sent: ([^<]*)</p>");
        QStringList sentCookies = sent.match(html).captured(1).split("; ");
        sentCookies.sort();
        QCOMPARE(sentCookies, QStringList({"pref=dark", "session=s1"}));
        QVERIFY2(html.contains("<p id=\"seen\">seen: pref=dark</p>"), qPrintable(html));

        QMap<QString, QString> changed;
        for (const QJsonValue& record : result.value("setCookies").toArray()) {
            QCOMPARE(record.toObject().value("host").toString(), QString("127.0.0.1"));
            const QString setCookie = record.toObject().value("setCookie").toString();
            changed.insert(setCookie.section('=', 0, 0), setCookie);
        }
        QCOMPARE(changed.keys(), QStringList({"fromScript", "fromServer", "pref"}));
        QCOMPARE(changed.value("fromScript"), QString("fromScript=1; Path=/"));
        QCOMPARE(changed.value("pref"), QString("pref=; Path=/; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT"));
        const QRegularExpression fromServer(
            "^fromServer=2; Path=/; Expires=[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT;"
            " HttpOnly$");
        QVERIFY2(fromServer.match(changed.value("fromServer")).hasMatch(), qPrintable(changed.value("fromServer")));
    }

    // The login answers the page's own server, once: a wrong one ends in the
    // server's refusal. A frame from another host never gets it.
    void loginToThePagesServer_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("right login") << "/private/index.html" << "open sesame" << QString();
        QTest::newRow("wrong login") << "/private/index.html" << "guess" << "HTTP 401";
        QTest::newRow("no login") << "/private/index.html" << QString() << "HTTP 401";
        QTest::newRow("frame from another host") << "/frame.html" << "open sesame" << QString();
    }
    void loginToThePagesServer() {
        QFETCH(QString, path);
        QFETCH(QString, password);
        QFETCH(QString, error);
        NginxServer site;
        site.addBasicAuth("/private/", "reader", "open sesame");
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        QVERIFY(site.writeFile("private/index.html",
                               "<!DOCTYPE html><html><body><p>behind the login</p></body></html>"));
        // Loaded only when the frame's server let the frame in.
        QVERIFY(site.writeFile("private/framed.html", "<img src=\"framed-seen.gif\">"));
        const QString framed = "http://localhost:" + QString::number(site.port()) + "/private/framed.html";
        QVERIFY(site.writeFile("frame.html", "<!DOCTYPE html><html><body><p>open page</p>"
                                             "<iframe src=\"" + framed.toUtf8() + "\"></iframe></body></html>"));

        QJsonObject req = request(path);
        req.insert("url", site.url(path));
        req.insert("blockedHosts", QJsonArray{});
        if (!password.isNull()) req.insert("login", QJsonObject{{"user", "reader"}, {"password", password}});
        RenderProcess process;
        QString startError;
        QVERIFY2(process.start(&startError), qPrintable(startError));
        process.send(req);
        const QJsonObject result = process.next();
        QVERIFY(process.finish());
        QCOMPARE(result.value("error").toString(), error);
        QCOMPARE(result.value("ok").toBool(), error.isEmpty());
        if (!password.isEmpty()) {
            QVERIFY(!Json(result).contains(password));
            QVERIFY(!process.errors().contains(password.toUtf8()));
        }
        if (!error.isEmpty()) return;
        if (path != "/frame.html") {
            QVERIFY(result.value("html").toString().contains("<p>behind the login</p>"));
            return;
        }
        // The frame's server asked for a login and did not get it.
        QVERIFY(Requested(result).contains(framed));
        QVERIFY2(!Requested(result).join(' ').contains("framed-seen"), qPrintable(Requested(result).join(' ')));
        QVERIFY2(site.accessLog(2).filter("framed.html").join('\n').contains("\" 401 "),
                 qPrintable(site.accessLog().join('\n')));
    }

    // --proxy sends every request through the proxy, with its login. The
    // engine goes straight to loopback names, so the page is named 0.0.0.0,
    // which still reaches loopback but is no name the engine keeps from the proxy.
    void requestsThroughTheProxy() {
        HttpProxyServer proxy;
        proxy.setBasicAuth("agent", "pass-word");
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        const QString proxyUrl = "http://agent:pass-word@127.0.0.1:" + QString::number(proxy.port());
        const QString page = "http://0.0.0.0:" + QString::number(m_site.port()) + "/built.html";
        RenderProcess process;
        QString error;
        QVERIFY2(process.start(&error, {"--proxy", proxyUrl}), qPrintable(error));
        QJsonObject req = request("/built.html");
        req.insert("url", page);
        process.send(req);
        const QJsonObject result = process.next();
        QVERIFY(process.finish());
        QVERIFY2(result.value("ok").toBool(), qPrintable(Json(result) + proxy.log()));
        QVERIFY(result.value("html").toString().contains("<p>Written by the script</p>"));
        QVERIFY2(proxy.log().contains(page), qPrintable(proxy.log()));
        const QString data = "http://0.0.0.0:" + QString::number(m_site.port()) + "/data.json";
        QVERIFY2(proxy.log().contains(data), qPrintable(proxy.log()));
    }

    void wrongArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--bogus"};
        QTest::newRow("proxy without address") << QStringList{"--proxy"};
        QTest::newRow("proxy of another kind") << QStringList{"--proxy", "ftp://127.0.0.1:21"};
        QTest::newRow("proxy without port") << QStringList{"--proxy", "http://127.0.0.1"};
        QTest::newRow("SOCKS5 proxy with a login") << QStringList{"--proxy", "socks5://a:b@127.0.0.1:1080"};
    }
    void wrongArguments() {
        QFETCH(QStringList, arguments);
        RenderProcess process;
        QString error;
        QVERIFY2(process.start(&error, arguments), qPrintable(error));
        QVERIFY(!process.finish());
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.errors().contains("usage: quarrow-render"));
    }

    // A page that is never quiet ends at its deadline with what there is; a
    // crash of the page's renderer, while loading or once loaded, is a
    // failure at once; the next request of the same run still renders, in
    // the same profile; a missing page is a failure with the reason.
    void requestsOfOneRunInSequence() {
        RenderProcess process;
        QString error;
        QVERIFY2(process.start(&error), qPrintable(error));
        process.send(request("/busy.html", 3000));
        process.send({{"url", "chrome://crash"}, {"deadlineMs", 600000}});
        process.send(request("/deep.html", 600000));
        process.send(request("/mark.html"));
        process.send(request("/missing.html"));
        process.send({{"deadlineMs", 1000}});

        const QJsonObject busy = process.next();
        QVERIFY2(busy.value("ok").toBool(), qPrintable(QJsonDocument(busy).toJson() + process.errors()));
        QVERIFY(busy.value("timedOut").toBool());
        QVERIFY(busy.value("html").toString().contains("<p>busy</p>"));
        QVERIFY(Requested(busy).contains(m_site.url("/tick.txt?n=1")));

        // The ceiling of next() is far below the deadline: only the crash ends this.
        const QJsonObject crash = process.next();
        QCOMPARE(crash.value("error").toString(), QString("the page's renderer crashed"));
        QCOMPARE(crash.value("ok").toBool(true), false);
        const QJsonObject deep = process.next();
        QCOMPARE(deep.value("url").toString(), m_site.url("/deep.html"));
        QCOMPARE(deep.value("error").toString(), QString("the page's renderer crashed"));

        const QJsonObject mark = process.next();
        QVERIFY2(mark.value("ok").toBool(), qPrintable(QJsonDocument(mark).toJson()));
        QVERIFY(!mark.value("timedOut").toBool());
        QCOMPARE(mark.value("url").toString(), m_site.url("/mark.html"));
        QVERIFY2(mark.value("html").toString().contains("mark: left by the busy page"),
                 qPrintable(mark.value("html").toString()));

        const QJsonObject missing = process.next();
        QCOMPARE(missing.value("ok").toBool(true), false);
        QCOMPARE(missing.value("error").toString(), QString("HTTP 404"));

        const QJsonObject noUrl = process.next();
        QCOMPARE(noUrl.value("ok").toBool(true), false);
        QCOMPARE(noUrl.value("error").toString(), QString("no url"));
        QVERIFY(process.finish());
    }
};

QTEST_GUILESS_MAIN(TestRenderHelper)
#include "test_render_helper.moc"
