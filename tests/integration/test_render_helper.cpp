// quarrow-render as its caller runs it: a process fed requests on standard
// input, one JSON line each, answering one JSON line each, against nginx.
#include "support/servers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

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
const QByteArray kReadsMark =
    "<!DOCTYPE html><html><body><p id=\"mark\"></p><script>"
    "document.getElementById('mark').textContent = 'mark: ' + localStorage.getItem('mark');"
    "</script></body></html>";

// One run of the program.
class RenderProcess {
public:
    bool start(QString* error) {
        m_process.setProgram(QUARROW_RENDER);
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
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
};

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
