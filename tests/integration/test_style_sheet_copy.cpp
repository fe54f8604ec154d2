// A copy of a styled site reads like the original: quarrow-cli get copies a
// site from nginx whose sheets import each other and name background
// images and a font, with srcset, picture and video images; every resource
// is stored, every link in the stored pages and sheets leads to a stored
// file, and headless Chromium draws the copy (served by quarrow-cli serve)
// exactly as it draws the original.
#include "support/headless_chromium.h"
#include "support/cli_run.h"
#include "support/servers.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using namespace quarrow;
using quarrow::test::NginxServer;

namespace {

// A picture of one colour, of its own size.
QByteArray svg(const char* colour, int width = 40, int height = 40) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"100%\" height=\"100%\" fill=\"%3\"/></svg>")
        .arg(width)
        .arg(height)
        .arg(QLatin1String(colour))
        .toUtf8();
}

// Each picture's colour appears nowhere else on the page.
struct Picture {
    const char* path;
    const char* colour;
};
const Picture kPictures[] = {
    {"img/bg.svg", "#f0e0c0"},       // body background: main.css -> base.css -> theme/colors.css
    {"img/attr.svg", "#0080ff"},     // a style attribute
    {"img/photo-1x.svg", "#20a040"}, // srcset, the candidate drawn at scale 1
    {"img/pic.svg", "#c03090"},      // a picture's source srcset
    {"img/poster.svg", "#806020"},   // a video poster
    {"img/inline.svg", "#ff8000"},   // a style block
    {"img/logo.svg", "#6040c0"},     // an absolute url() in a sheet
    {"img/root.svg", "#00c0c0"},     // a root-relative url() in a style attribute
};

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

void writeSite(NginxServer& nginx) {
    const QString port = QString::number(nginx.port());
    nginx.writeFile("index.html",
                    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Styled</title>\n"
                    "<link rel=\"stylesheet\" href=\"css/main.css\">\n"
                    "<style>@import url(\"css/inline.css\"); .inline{background:url(img/inline.svg)}</style>\n"
                    "</head><body>\n"
                    "<h1>Styled copy</h1>\n"
                    "<div class=\"box\" style=\"background-image:url('img/attr.svg')\"></div>\n"
                    "<div class=\"box\" style=\"background:url(/img/root.svg)\"></div>\n"
                    "<img src=\"img/photo-1x.svg\" srcset=\"img/photo-1x.svg 1x, img/photo-2x.svg 2x\" width=\"40\" height=\"40\">\n"
                    "<picture><source srcset=\"img/pic.svg\"><img src=\"img/pic-fallback.svg\" width=\"40\" height=\"40\"></picture>\n"
                    "<video poster=\"img/poster.svg\" width=\"40\" height=\"40\"></video>\n"
                    "<div class=\"inline box\"></div><div class=\"logo box\"></div>\n"
                    "<p><a href=\"other.html\">a page one level further</a></p>\n"
                    "</body></html>\n");
    nginx.writeFile("other.html", "<html><body>not copied at level 0</body></html>");
    nginx.writeFile("css/main.css", ("@import \"base.css\";\n"
                                     ".logo{background:url(http://127.0.0.1:" + port + "/img/logo.svg)}\n")
                                        .toUtf8());
    nginx.writeFile("css/base.css",
                    "@import url(theme/colors.css);\n"
                    "@font-face{font-family:\"Copied\";src:url(\"../fonts/copied.ttf\") format(\"truetype\")}\n"
                    "h1{font-family:\"Copied\",serif;font-size:36px;margin:8px}\n"
                    ".box{display:inline-block;width:40px;height:40px;margin:4px}\n");
    nginx.writeFile("css/theme/colors.css", "body{margin:8px;background:url(../../img/bg.svg)}\n");
    nginx.writeFile("css/inline.css", "video{background:#fff}\n");
    QFile font(kFontFile);
    QVERIFY2(font.open(QIODevice::ReadOnly), "fonts-dejavu-core is needed (tools/install-deps)");
    nginx.writeFile("fonts/copied.ttf", font.readAll());
    for (const Picture& p : kPictures) nginx.writeFile(p.path, svg(p.colour));
    nginx.writeFile("img/photo-2x.svg", svg("#a0a0a0", 80, 80));
    nginx.writeFile("img/pic-fallback.svg", svg("#505050"));
    // Tiled behind everything, so it shows between the boxes.
    nginx.writeFile("img/bg.svg", svg("#f0e0c0", 8, 8));
}

// The resource links of a stored page or sheet, read with patterns of this
// test's own: url() and @import values, and src, srcset, poster and link
// href attributes.
QStringList resourceLinks(const QByteArray& text) {
    static const QRegularExpression patterns[] = {
        QRegularExpression("url\\(\\s*[\"']?([^\"')\\s]+)"),
        QRegularExpression("@import\\s+[\"']([^\"']+)"),
        QRegularExpression("\\s(?:src|poster)=\"([^\"]+)\""),
        QRegularExpression("<link[^>]*\\shref=\"([^\"]+)\""),
    };
    static const QRegularExpression srcset("\\ssrcset=\"([^\"]+)\"");
    QStringList out;
    const QString s = QString::fromUtf8(text);
    for (const QRegularExpression& re : patterns)
        for (auto it = re.globalMatch(s); it.hasNext();) out << it.next().captured(1);
    for (auto it = srcset.globalMatch(s); it.hasNext();)
        for (const QString& candidate : it.next().captured(1).split(',', Qt::SkipEmptyParts))
            out << candidate.trimmed().section(' ', 0, 0);
    return out;
}

QStringList colourNames(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y) & 0xFFFFFF);
    QStringList out;
    for (const Picture& p : kPictures)
        if (seen.contains(QColor(QLatin1String(p.colour)).rgb() & 0xFFFFFF)) out << p.path;
    return out;
}

}  // namespace

class TestStyleSheetCopy : public QObject {
    Q_OBJECT

    QString m_chromium;

    // Chromium's drawing of url, after its network and timers have settled.
    QImage screenshot(const QString& url, const QString& file) {
        const auto done = test::runHeadlessChromium(
            m_chromium,
            {"--hide-scrollbars", "--force-device-scale-factor=1", "--virtual-time-budget=10000",
             "--window-size=480,320", "--screenshot=" + file, url},
            120000);
        if (!done) return {};
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase() {
        m_chromium = test::chromiumProgram();
        QVERIFY2(!m_chromium.isEmpty(), "chromium is needed (tools/install-deps)");
    }

    void copyRendersLikeTheOriginal() {
        test::TempHome home;
        QTemporaryDir download;
        QTemporaryDir tmp;
        NginxServer nginx;
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        writeSite(nginx);
        QVERIFY(test::writeSettings(home.path(), download.path()));

        // Level 0: the page's resources are fetched, the page it links to is not.
        const test::CliRun run = test::runCli({"--home", QString::fromStdString(home.path()), "get",
                                               nginx.url("/index.html"), "-l", "0", "-o", download.path()},
                                              tmp.path());
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));

        const QString root = download.path() + "/127.0.0.1+" + QString::number(nginx.port()) + "/";
        QStringList stored;
        for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next().mid(root.size());
            if (!path.endsWith(".primary") && !path.endsWith("Descr.DV3")) stored << path;
        }
        stored.sort();
        QStringList expected{"index.html",   "css/main.css",        "css/base.css",         "css/theme/colors.css",
                             "css/inline.css", "fonts/copied.ttf",  "img/photo-2x.svg",     "img/pic-fallback.svg"};
        for (const Picture& p : kPictures) expected << p.path;
        expected.sort();
        QCOMPARE(stored, expected);
        QCOMPARE(test::readAll((root + "fonts/copied.ttf").toStdString()), test::readAll(kFontFile));

        // Every resource link of the stored pages and sheets leads to a stored
        // file; only the link to the page that was not copied keeps its address.
        for (const QString& file : stored) {
            if (!file.endsWith(".html") && !file.endsWith(".css")) continue;
            const QByteArray text = test::readAll((root + file).toStdString());
            QVERIFY2(!QByteArray(text).replace(nginx.url("/other.html").toUtf8(), "").contains("http://"),
                     qPrintable(file + ": " + text));
            const QString folder = QFileInfo(root + file).path();
            for (const QString& link : resourceLinks(text))
                QVERIFY2(QFileInfo(QDir::cleanPath(folder + "/" + link)).isFile(), qPrintable(file + ": " + link));
        }

        // The copy as a browser reads it from quarrow-cli serve.
        QProcess serve;
        serve.start(QUARROW_CLI, {"--home", QString::fromStdString(home.path()), "serve", "--port", "0"});
        QVERIFY(serve.waitForStarted(10000));
        while (!serve.canReadLine() && serve.waitForReadyRead(60000)) {
        }
        const QString served = QString::fromUtf8(serve.readLine()).trimmed();
        QVERIFY2(served.startsWith("http://127.0.0.1:"), qPrintable(served));
        const QString copyUrl = served + "Default/127.0.0.1+" + QString::number(nginx.port()) + "/index.html";

        const QImage original = screenshot(nginx.url("/index.html"), tmp.filePath("original.png"));
        const QImage copy = screenshot(copyUrl, tmp.filePath("copy.png"));
        serve.terminate();
        serve.waitForFinished(30000);
        if (qEnvironmentVariableIsSet("QUARROW_KEEP_SCREENSHOTS")) {  // to look at them
            const QString keep = qEnvironmentVariable("QUARROW_KEEP_SCREENSHOTS");
            QFile::copy(tmp.filePath("original.png"), keep + "/original.png");
            QFile::copy(tmp.filePath("copy.png"), keep + "/copy.png");
        }
        QVERIFY2(!original.isNull() && !copy.isNull(), "chromium made no screenshot");
        // The original shows every picture (so the comparison means something).
        QStringList all;
        for (const Picture& p : kPictures) all << p.path;
        QCOMPARE(colourNames(original), all);
        // Both come from the same fonts and pictures through the same
        // renderer: pixel for pixel the same.
        int differing = 0;
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x) differing += original.pixel(x, y) != copy.pixel(x, y);
        QCOMPARE(copy.size(), original.size());
        QVERIFY2(differing == 0, qPrintable(QString("%1 pixels differ").arg(differing)));
    }
};

QTEST_GUILESS_MAIN(TestStyleSheetCopy)
#include "test_style_sheet_copy.moc"
