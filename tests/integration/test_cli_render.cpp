// Pages built by their scripts, copied by quarrow-cli get from nginx
// (tests/fixtures/script_site): an article and its links written from a
// JSON file, a gallery whose pictures load only when scrolled into view, a
// photo whose candidates a script gives, a page whose look comes from a
// sheet a script adds, and a visit counter on a server name the Project
// does not copy. A plain copy misses all of it; with --render the copy
// holds every piece, opens from disk without scripts and looks, in headless
// Chromium, like the original does with them. A page that crashes the
// browser engine and one that is never done end only their own render.
#include "support/cli_run.h"
#include "support/headless_chromium.h"
#include "support/servers.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

using namespace quarrow;
using quarrow::test::CliRun;
using quarrow::test::NginxServer;

namespace {

const QString kFixture = QStringLiteral(QUARROW_FIXTURES "/script_site/");

// What only the pages' scripts ask for: a plain copy never sees these.
const QStringList kScriptMade{"data/article.json", "gallery.html",    "styled.html",    "css/notice.css",
                              "img/photo-1x.svg",  "img/photo-2x.svg", "img/boats.svg",  "img/gulls.svg",
                              "img/market.svg",    "img/tide.svg"};

QByteArray fixture(const QString& relative) { return test::readAll((kFixture + relative).toStdString()); }

// The site served by nginx as 127.0.0.1:port, the Project's one server.
// Requests that name it "localhost" are another server's as far as the
// Project goes: they get a log of their own.
struct Site {
    test::TempHome home;
    QTemporaryDir download;
    QTemporaryDir tmp;
    NginxServer nginx;
    CliRun run;

    bool start(QString* error) {
        nginx.addServerConfig("set $other_name \"\";\n    if ($host = \"localhost\") { set $other_name 1; }\n"
                              "    access_log " + nginx.path("access.log") + " quarrow;\n"
                              "    access_log " + nginx.path("other-name.log") + " quarrow if=$other_name;");
        if (!nginx.start()) {
            *error = nginx.errorString();
            return false;
        }
        for (QDirIterator it(kFixture, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next().mid(kFixture.size());
            if (!nginx.writeFile(file, fixture(file))) {
                *error = "cannot serve " + file;
                return false;
            }
        }
        return true;
    }
    // quarrow-cli get from path on, into the download folder; extraSettings
    // are value lines for the data directory's settings.
    bool get(const QString& path, QStringList options, const QString& extraSettings = {}) {
        if (!test::writeSettings(home.path(), download.path(), extraSettings)) return false;
        run = test::runCli(QStringList{"--home", QString::fromStdString(home.path()), "get", nginx.url(path), "-o",
                                       download.path()} + options,
                           tmp.path(), 300000);
        return run.status == 0;
    }
    QString root() const { return download.path() + "/127.0.0.1+" + QString::number(nginx.port()) + "/"; }
    bool has(const QString& relative) const { return QFileInfo(root() + relative).isFile(); }
    QByteArray stored(const QString& relative) const { return test::readAll((root() + relative).toStdString()); }
    QStringList otherNameLog() const {
        return QString::fromUtf8(test::readAll(nginx.path("other-name.log").toStdString()))
            .split('\n', Qt::SkipEmptyParts);
    }
    QString output() const { return run.out + run.err; }
    // The count the summary line gives, -1 when it names none.
    int pagesRendered() const {
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        static const QRegularExpression count("\\b(\\d+) pages? rendered\\b");
        const QRegularExpressionMatch m = count.match(lines.isEmpty() ? QString() : lines.last());
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// The addresses a stored page names: href, src and every srcset candidate.
QStringList pageLinks(const QByteArray& page) {
    static const QRegularExpression attribute("\\s(href|src|srcset)=\"([^\"]*)\"");
    QStringList out;
    for (auto it = attribute.globalMatch(QString::fromUtf8(page)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) != "srcset") {
            out << m.captured(2);
            continue;
        }
        for (const QString& candidate : m.captured(2).split(',', Qt::SkipEmptyParts))
            out << candidate.trimmed().section(' ', 0, 0);
    }
    return out;
}

// The pixels that are not the page's background (its top left corner's colour).
int drawnPixels(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background;
    return count;
}

bool hasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    }
    return false;
}

// Pixels whose colour differs by more than a trace (anti-aliasing) in some
// channel, with a picture of where: the copy faded, those pixels red.
int differingPixels(const QImage& a, const QImage& b, QImage* where) {
    *where = b.copy();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const bool differs = qAbs(qRed(p) - qRed(q)) > 16 || qAbs(qGreen(p) - qGreen(q)) > 16 ||
                                 qAbs(qBlue(p) - qBlue(q)) > 16;
            count += differs;
            where->setPixel(x, y, differs ? qRgb(255, 0, 0) : qRgb(128 + qGray(q) / 2, 128 + qGray(q) / 2, 128 + qGray(q) / 2));
        }
    }
    return count;
}

}  // namespace

class TestCliRender : public QObject {
    Q_OBJECT

    QString m_chromium;
    // One copy made with --render, looked at by the tests below, and the
    // requests naming the other server that the copy made.
    Site m_rendered;
    QStringList m_otherNameRequests;

    // Chromium's drawing of url, after its network and timers have settled.
    // The window is taller than any page of the site, so a page is seen
    // whole, as a visitor sees it scrolling down: the gallery's pictures are
    // in view and load as they would for that visitor. The browser engine
    // that renders pages for the copy has a window of 1,024 pixels, above
    // the gallery, and must scroll to get them.
    QImage screenshot(const QString& url, const QString& file, bool scripts) {
        const auto done = test::runHeadlessChromium(
            m_chromium,
            {"--hide-scrollbars", "--force-device-scale-factor=1", "--virtual-time-budget=5000",
             "--window-size=1280,2000", "--screenshot=" + file, url},
            120000, scripts ? QByteArray() : QByteArray(test::kScriptsOffPreferences));
        if (!done) return {};
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase() {
        m_chromium = test::chromiumProgram();
        QVERIFY2(!m_chromium.isEmpty(), "chromium is needed (tools/install-deps)");
        QString error;
        QVERIFY2(m_rendered.start(&error), qPrintable(error));
        QVERIFY2(m_rendered.get("/index.html", {"--render"}), qPrintable(m_rendered.output()));
        m_otherNameRequests = m_rendered.otherNameLog();
    }

    // Without the scripts run, the copy has the served page and nothing its
    // script would have asked for.
    void plainCopyMissesWhatScriptsBuild() {
        Site site;
        QString error;
        QVERIFY2(site.start(&error), qPrintable(error));
        QVERIFY2(site.get("/index.html", {}), qPrintable(site.output()));
        QVERIFY(site.has("index.html"));
        for (const QString& file : kScriptMade) QVERIFY2(!site.has(file), qPrintable(file));
        QVERIFY(!site.stored("index.html").contains("Morning at the harbour"));
    }

    void renderedCopyHoldsWhatScriptsBuilt() {
        const Site& site = m_rendered;
        for (const QString& file : kScriptMade) QVERIFY2(site.has(file), qPrintable(file + "\n" + site.output()));
        QCOMPARE(site.pagesRendered(), 3);
        // The counter's server name is not the Project's: never asked, nothing stored.
        QVERIFY2(m_otherNameRequests.isEmpty(), qPrintable(m_otherNameRequests.join('\n')));
        QVERIFY(!QFileInfo::exists(site.download.path() + "/localhost+" + QString::number(site.nginx.port())));
        QVERIFY(site.stored("index.html").contains("Morning at the harbour"));

        for (const QString page : {"index.html", "gallery.html", "styled.html"}) {
            // The served bytes are kept beside the page as its scripts built it.
            QCOMPARE(site.stored(page + ".primary"), fixture(page));
            const QByteArray text = site.stored(page);
            QVERIFY2(!text.contains("<script") && !text.contains("<noscript"), text.constData());
            QVERIFY2(!QString::fromUtf8(text).contains(QRegularExpression("\\son[a-z]+=")), text.constData());
            // Every address the page names is a stored file, by a relative name.
            for (const QString& link : pageLinks(text)) {
                QVERIFY2(!link.contains(':') && !link.startsWith('/'), qPrintable(page + ": " + link));
                QVERIFY2(site.has(QDir::cleanPath(link)), qPrintable(page + ": " + link));
            }
        }
        // The links the scripts made are the stored page's own.
        const QStringList indexLinks = pageLinks(site.stored("index.html"));
        for (const QString link : {"gallery.html", "styled.html", "img/photo-1x.svg", "img/photo-2x.svg"})
            QVERIFY2(indexLinks.contains(link), qPrintable(indexLinks.join(' ')));
        QVERIFY(pageLinks(site.stored("gallery.html")).contains("img/tide.svg"));
        QVERIFY(pageLinks(site.stored("styled.html")).contains("css/notice.css"));
    }

    // The original in Chromium with its scripts, from the server; the copy
    // in Chromium without scripts, from disk, the server gone: the same
    // picture. Each page has colours that show only once its scripts ran.
    void renderedCopyLooksLikeTheOriginal() {
        struct Look {
            QString page;
            QList<QRgb> telltales;
        };
        const QList<Look> looks{
            {"index.html", {qRgb(0x2a, 0x9d, 0x8f)}},  // the photo's 1x candidate
            {"gallery.html", {qRgb(0xe9, 0xc4, 0x6a), qRgb(0xf4, 0xa2, 0x61), qRgb(0x6a, 0x4c, 0x93), qRgb(0x00, 0x81, 0xa7)}},
            {"styled.html", {qRgb(0x1d, 0x35, 0x57), qRgb(0xe6, 0x39, 0x46)}},  // the added sheet's colours
        };
        QTemporaryDir shots;
        QList<QImage> originals;
        for (const Look& look : looks) {
            originals << screenshot(m_rendered.nginx.url("/" + look.page), shots.filePath("original-" + look.page + ".png"), true);
            QVERIFY2(!originals.last().isNull(), "chromium made no screenshot");
            for (QRgb colour : look.telltales)
                QVERIFY2(hasColour(originals.last(), colour), qPrintable(look.page + " " + QString::number(colour, 16)));
        }
        // The original does call on the other server name: its empty log after the copy means something.
        QVERIFY(!m_rendered.otherNameLog().isEmpty());
        m_rendered.nginx.stop();

        for (int i = 0; i < looks.size(); ++i) {
            const QString page = looks[i].page;
            const QImage copy = screenshot(QUrl::fromLocalFile(m_rendered.root() + page).toString(),
                                           shots.filePath("copy-" + page + ".png"), false);
            QVERIFY2(!copy.isNull(), "chromium made no screenshot");
            QCOMPARE(copy.size(), originals[i].size());
            QImage where;
            const int differing = differingPixels(originals[i], copy, &where);
            // The same browser draws the same document from the same files:
            // at most a trace may differ, measured against what the page
            // draws (a missing paragraph is a small part of a mostly empty window).
            if (differing * 100 > drawnPixels(originals[i])) {
                // Kept for a person to look at.
                const QString keep = qEnvironmentVariableIsSet("QUARROW_SCREENSHOTS")
                                         ? qEnvironmentVariable("QUARROW_SCREENSHOTS")
                                         : QDir::temp().filePath("quarrow-render-look");
                QDir().mkpath(keep);
                originals[i].save(keep + "/original-" + page + ".png");
                copy.save(keep + "/copy-" + page + ".png");
                where.save(keep + "/diff-" + page + ".png");
                QFAIL(qPrintable(QString("%1: %2 pixels differ; the pictures are in %3").arg(page).arg(differing).arg(keep)));
            }
        }
    }

    // A page that crashes the browser engine's renderer is stored as served;
    // one whose requests never stop is stored as it was at the time limit;
    // the output names both and the other pages of the run are rendered.
    void troublesomePagesEndTheirRenderOnly() {
        Site site;
        QString error;
        QVERIFY2(site.start(&error), qPrintable(error));
        QVERIFY2(site.get("/trouble/index.html", {"--render"}, "\"RenderDeadline\"=dword:00000005\r\n"),
                 qPrintable(site.output()));
        const QString output = site.output();
        QCOMPARE(site.stored("trouble/crash.html"), fixture("trouble/crash.html"));
        QVERIFY2(output.contains("Stored as served, not rendered: " + site.nginx.url("/trouble/crash.html") +
                                 " (the page's renderer crashed)"),
                 qPrintable(output));
        const QByteArray busy = site.stored("trouble/busy.html");
        QVERIFY2(busy.contains("<p>Asks its server") && !busy.contains("<script"), busy.constData());
        QVERIFY2(output.contains("Rendered as it was at the time limit, still loading: " +
                                 site.nginx.url("/trouble/busy.html")),
                 qPrintable(output));
        QVERIFY2(site.stored("trouble/index.html").contains("Written by a script: the list of troubles"),
                 site.stored("trouble/index.html").constData());
        const QByteArray calm = site.stored("trouble/calm.html");
        QVERIFY2(calm.contains("Nothing went wrong here.") && !calm.contains("<script"), calm.constData());
        QCOMPARE(site.pagesRendered(), 3);
        QVERIFY2(site.run.out.contains("3 pages rendered (1 stored as served)"), qPrintable(site.run.out));
    }
};

QTEST_GUILESS_MAIN(TestCliRender)
#include "test_cli_render.moc"
