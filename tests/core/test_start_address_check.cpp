// Addresses typed into the address bar that cannot be downloaded: each is
// told by the one cause that applies, in the order a user fixes them, and an
// address that can be downloaded has none.
#include "config/settings.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/start_address_check.h"
#include "shell/typed_address.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

// The template settings a row starts from, each refusing in its own way.
enum Setup { Defaults, OnlyFtp, OtherTypesExcluded, OnlyServerKeyword, OnlyDirectoryKeyword, OnlyFileKeyword };

// Turns one template restriction on for the rows that need it; Defaults and any other value leave
// the project as built.
void apply(TDClass& project, int setup) {
    switch (setup) {
    case OnlyFtp:
        project.RProtBx = 2;
        project.RProt = 2;
        break;
    case OtherTypesExcluded: project.FileTypes[ftOther].Exclude = true; break;
    case OnlyServerKeyword:
        project.RSrvsBx = 2;
        project.RSrvsIn = {"mirror.example.org"};
        break;
    case OnlyDirectoryKeyword:
        project.RPathBx = 2;
        project.RPathIn = {"/docs/"};
        break;
    case OnlyFileKeyword:
        project.RFileBx = 2;
        project.RFileIn = {"index"};
        break;
    default: break;
    }
}

}  // namespace

class TestStartAddressCheck : public QObject {
    Q_OBJECT
private slots:
    // Settings are reset to their defaults once, before any row, so every row starts from the same
    // template settings.
    void initTestCase() { SetDefaultSettings(); }

    void oneCause_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("cause");  // "" when it can be downloaded; "%1" is the download directory
        // The shared tail of each unknown scheme message; the scheme is quoted as typed, so a
        // misspelling is shown back to the user.
        const QString fetched = "use http://, https://, ftp:// or file://.";
        // These rows are completed by CompleteTypedAddress before the check, so a bare host, a
        // host with port, an empty port, a login, a local file and a bracketed IPv6 host all give
        // no cause.
        QTest::newRow("host only") << "example.com" << int(Defaults) << "";
        QTest::newRow("host, port and page") << "127.0.0.1:8080/a.html" << int(Defaults) << "";
        QTest::newRow("empty port is the default one") << "http://example.com:/" << int(Defaults) << "";
        QTest::newRow("ftp with a login") << "ftp://me:pw@example.com/pub/" << int(Defaults) << "";
        QTest::newRow("local file") << "file:///home/me/a.html" << int(Defaults) << "";
        QTest::newRow("IPv6 with a port") << "[::1]:8080/" << int(Defaults) << "";
        QTest::newRow("mistyped scheme") << "htp://example.com/" << int(Defaults)
                                         << "Quarrow cannot download htp:// addresses: " + fetched;
        QTest::newRow("scheme never fetched") << "gopher://example.com/" << int(Defaults)
                                              << "Quarrow cannot download gopher:// addresses: " + fetched;
        // A known scheme followed by zero or one slash is told apart from an unknown scheme, and
        // the message shows the form to write.
        QTest::newRow("no // after the scheme")
            << "http:example.com/a.html" << int(Defaults)
            << "The address needs \"//\" after \"http:\": write http://SERVER/PATH.";
        QTest::newRow("one / after the scheme")
            << "https:/example.com" << int(Defaults)
            << "The address needs \"//\" after \"https:\": write https://SERVER/PATH.";
        // Nothing between "//" and the next slash or the port means no server, so a port alone
        // does not count.
        QTest::newRow("no server") << "http:///index.html" << int(Defaults)
                                   << "The address http:///index.html names no server: one must follow \"http://\".";
        QTest::newRow("a port but no server") << "http://:8080/" << int(Defaults)
                                              << "The address http://:8080/ names no server: one must follow "
                                                 "\"http://\".";
        QTest::newRow("space in the server name")
            << "http://my site.com/" << int(Defaults)
            << "The server name \"my site.com\" holds a space or a control character: no server has such a name.";
        // A port must be all digits from 1 to 65535: 80a, 0 and 65536 are refused, and the message
        // names the host without the port.
        QTest::newRow("port of letters") << "example.com:80a/" << int(Defaults)
                                         << "The port \"80a\" of example.com is not a port number (1 to 65535).";
        QTest::newRow("port 0") << "example.com:0/" << int(Defaults)
                                << "The port \"0\" of example.com is not a port number (1 to 65535).";
        QTest::newRow("port too big") << "ftp://example.com:65536/" << int(Defaults)
                                      << "The port \"65536\" of example.com is not a port number (1 to 65535).";
        // Each filter row uses an address that the setup made by apply refuses, and the message
        // names the template and the filter page that refused it.
        QTest::newRow("protocol filter") << "example.com" << int(OnlyFtp)
                                         << "The address is refused by the default template's filters (URL Filters "
                                            "> Protocol).";
        QTest::newRow("file type filter") << "example.com:80/setup.qqq" << int(OtherTypesExcluded)
                                          << "The address is refused by the default template's filters (File "
                                             "Filters: its file type is excluded).";
        QTest::newRow("server filter") << "example.com" << int(OnlyServerKeyword)
                                       << "The address is refused by the default template's filters (URL Filters > "
                                          "Server).";
        QTest::newRow("directory filter") << "example.com:80/news/" << int(OnlyDirectoryKeyword)
                                          << "The address is refused by the default template's filters (URL Filters "
                                             "> Directory).";
        QTest::newRow("file name filter") << "example.com:80/about.html" << int(OnlyFileKeyword)
                                          << "The address is refused by the default template's filters (URL Filters "
                                             "> Filename).";
        // The same server keyword that refuses the typed example.com lets this fully written start
        // address pass.
        QTest::newRow("the start address as the filters see it passes")
            << "http://example.com/" << int(OnlyServerKeyword) << "";
        // The .. segments would climb above the download directory; %1 is filled in by oneCause
        // with that directory, trailing slash included.
        QTest::newRow("local name outside the download directory")
            << "file:///../../outside" << int(Defaults)
            << "The address would be stored outside the download directory %1: its path would leave it.";
        // The last path part is 300 letters plus .html, 305 characters in all.
        QTest::newRow("local name too long") << "example.com/" + QString(300, 'a') + ".html" << int(Defaults)
                                             << "The address is too long to be stored: its local name would be "
                                                "longer than the file system allows.";
    }

    void oneCause() {
        QFETCH(QString, typed);
        QFETCH(int, setup);
        QFETCH(QString, cause);
        // Each row gets its own temporary download directory, removed when the row ends, and the
        // folder the project is stored under points at it.
        QTemporaryDir download;
        TDContainer folder;
        folder.Dir = download.path().toStdString() + "/";
        auto project = ProjectForAddress(CompleteTypedAddress(typed.toStdString()), 1, -1);
        // The folder is a local of this slot and the project holds only a pointer to it, so the
        // project must not be used after the row returns.
        project->FolderNode = &folder;
        apply(*project, setup);
        // The address is copied before the check so the later comparison can tell whether the
        // check changed it.
        const std::string url = project->URL;
        // Passing TSettingsOwner::Template makes the message name the default template's filters.
        const QString said = QString::fromStdString(StartAddressRefusal(*project, TSettingsOwner::Template));
        QCOMPARE(said, cause.contains("%1") ? cause.arg(QString::fromStdString(folder.Dir)) : cause);
        QCOMPARE(project->URL, url);  // only asked, never changed
    }

    // A Project that exists names its own filters.
    void projectsNameTheirOwnFilters() {
        auto project = ProjectForAddress("http://example.com", 1, -1);
        apply(*project, OnlyServerKeyword);
        // Without an owner argument the same server keyword setup is named as the Project's
        // filters.
        QCOMPARE(QString::fromStdString(StartAddressRefusal(*project)),
                 QString("The address is refused by the Project's filters (URL Filters > Server)."));
    }
};

QTEST_MAIN(TestStartAddressCheck)
#include "test_start_address_check.moc"
