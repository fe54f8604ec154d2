// Canonical addresses and local names: PrepareAddress (the mapping without
// the filter), UrlToLocalPath, LinkToLocalPath, FolderDir, and the refusal of
// names that would leave the download directory.
#include "engine/urls/get_rec.h"
#include "engine/urls/type_extension.h"
#include "engine/urls/url_mapping.h"
#include "projects/folder.h"
#include "config/settings.h"

#include <QDir>
#include <QtTest>

using namespace quarrow;

namespace {

// Download root passed to PrepareAddress in every row. Each expected full local name starts with
// it, and the depth check in prepareAddress climbs back up to it.
const std::string kRoot = "/dl/";

// Converts the engine's std::string results to QString so that QCOMPARE can print both sides
// readably on a mismatch. The s helper below converts the other way, for inputs taken from data
// rows.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

}  // namespace

// Qt Test runs each private slot as a test. A slot with a matching _data slot runs once per row
// added there, and QFETCH reads each column by the same name and type.
class TestUrlMapping : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot, so the global Params set here hold for all rows. The
    // default settings supply the document name that folder rows expect.
    void initTestCase() {
        SetDefaultSettings();
        // This prefix is what folderDir expects back when no directory is set. The PrepareAddress
        // rows pass kRoot explicitly instead.
        Params.PathPrefix = "/prefix/";
        // Guards every row whose expected name ends in default.htm, so that a changed setting
        // fails here rather than as many unrelated mismatches.
        QCOMPARE(Params.DefaultDoc, std::string("default.htm"));
    }

    // url is the canonical address, psw is the user information taken out of it, fname is the full
    // local name under kRoot, and depth is the number of folders between the file and kRoot.
    void prepareAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("psw");
        QTest::addColumn<QString>("fname");
        QTest::addColumn<int>("depth");

        QTest::newRow("host only gets a slash and the default document")
            << "http://example.com" << "http://example.com/" << "" << "/dl/example.com/default.htm" << 1;
        // http and https map to the same bare host folder, unlike ftp, which gets an "ftp@"
        // prefix. The user information "u:p" moves into psw.
        QTest::newRow("https shares the http folder; port 443 taken out")
            << "https://u:p@example.com:443/a.html" << "https://example.com/a.html" << "u:p" << "/dl/example.com/a.html" << 1;
        // A non-default port stays in the address and shows in the folder name as "+8443". This is
        // the same ":" to "+" replacement seen in the percent row.
        QTest::newRow("https on another port") << "https://example.com:8443/a.html" << "https://example.com:8443/a.html"
                                               << "" << "/dl/example.com+8443/a.html" << 1;
        QTest::newRow("plain page") << "http://example.com/dir/page.html" << "http://example.com/dir/page.html" << ""
                                    << "/dl/example.com/dir/page.html" << 2;
        // Three folders lie between the default document and the root (example.com, a and b),
        // hence depth 3.
        QTest::newRow("folder address") << "http://example.com/a/b/" << "http://example.com/a/b/" << ""
                                        << "/dl/example.com/a/b/default.htm" << 3;
        // The scheme is recognised regardless of case, while the host and path keep their capitals
        // in both the address and the local name.
        QTest::newRow("capital scheme accepted, capitals kept")
            << "HTTP://Example.COM/Index.HTML" << "HTTP://Example.COM/Index.HTML" << "" << "/dl/Example.COM/Index.HTML" << 1;
        QTest::newRow("user, password and port 80 taken out")
            << "http://user:pw@example.com:80/a.html" << "http://example.com/a.html" << "user:pw"
            << "/dl/example.com/a.html" << 1;
        QTest::newRow("user alone") << "http://bob@example.com/" << "http://example.com/" << "bob"
                                    << "/dl/example.com/default.htm" << 1;
        // The host begins after the last "@" before it, so a password containing "@" stays whole
        // in psw ("anon:p@ss").
        QTest::newRow("password holding an @") << "ftp://anon:p@ss@ftp.example.org/pub/" << "ftp://ftp.example.org/pub/"
                                               << "anon:p@ss" << "/dl/ftp@ftp.example.org/pub/default.htm" << 2;
        QTest::newRow("port 8080 stays, folder host+8080")
            << "http://example.com:8080/x/y.html" << "http://example.com:8080/x/y.html" << ""
            << "/dl/example.com+8080/x/y.html" << 2;
        // Port 21 is dropped only for ftp. On http it is an ordinary port and gives the folder
        // "example.com+21".
        QTest::newRow("port 21 on http stays") << "http://example.com:21/x" << "http://example.com:21/x" << ""
                                               << "/dl/example.com+21/x" << 1;
        QTest::newRow("ftp port 21 removed") << "ftp://ftp.example.org:21/pub/file.zip"
                                             << "ftp://ftp.example.org/pub/file.zip" << ""
                                             << "/dl/ftp@ftp.example.org/pub/file.zip" << 2;
        QTest::newRow("ftp with login") << "ftp://anon:me@ftp.example.org/" << "ftp://ftp.example.org/" << "anon:me"
                                        << "/dl/ftp@ftp.example.org/default.htm" << 1;
        // "&amp;" is decoded whatever its case. Locally "?" becomes "@", so the query joins the
        // file name.
        QTest::newRow("&amp; in the query, any case")
            << "http://example.com/search?q=a&amp;b=c&AMP;d=e" << "http://example.com/search?q=a&b=c&d=e" << ""
            << "/dl/example.com/search@q=a&b=c&d=e" << 1;
        // Decoding repeats: "&amp;amp;" first becomes "&amp;" and then "&".
        QTest::newRow("&amp;amp; repeated") << "http://example.com/?a=1&amp;amp;b=2" << "http://example.com/?a=1&b=2"
                                            << "" << "/dl/example.com/@a=1&b=2" << 1;
        QTest::newRow("fragment cut") << "http://example.com/page.html#top" << "http://example.com/page.html" << ""
                                      << "/dl/example.com/page.html" << 1;
        QTest::newRow("parent segment") << "http://example.com/a/b/../c.html" << "http://example.com/a/c.html" << ""
                                        << "/dl/example.com/a/c.html" << 2;
        QTest::newRow("parents above the server root dropped")
            << "http://example.com/../../x.html" << "http://example.com/x.html" << "" << "/dl/example.com/x.html" << 1;
        QTest::newRow("current segments") << "http://example.com/a/./b/./c.html" << "http://example.com/a/b/c.html"
                                          << "" << "/dl/example.com/a/b/c.html" << 3;
        // Trace: slashes collapse in the query too, so "x=//y" becomes "x=/y". Locally that "/"
        // splits "b.html@x=" into a folder holding file "y", so the folders are example.com, a and
        // b.html@x=, which gives depth 3.
        QTest::newRow("doubled slashes in path and query")
            << "http://example.com//a///b.html?x=//y" << "http://example.com/a/b.html?x=/y" << ""
            << "/dl/example.com/a/b.html@x=/y" << 3;
        // Trace of "/a//..//..//..//x": each doubled slash leaves an empty segment, and each ".."
        // removes only that empty segment, so "a" survives and the result is "/a/x".
        QTest::newRow("doubled slashes around parents only drop empty segments")
            << "http://example.com/a//..//..//..//x" << "http://example.com/a/x" << "" << "/dl/example.com/a/x" << 2;
        // Before the "?", backslashes are path separators, even straight after the host.
        QTest::newRow("backslash before ? becomes /") << "http://example.com\\dir\\page.html"
                                                      << "http://example.com/dir/page.html" << ""
                                                      << "/dl/example.com/dir/page.html" << 2;
        // After the "?", a backslash stays in the address but becomes a folder separator locally.
        // That makes "cgi@path=a" a folder, so depth is 2.
        QTest::newRow("backslash after ? kept, separator locally")
            << "http://example.com/cgi?path=a\\b" << "http://example.com/cgi?path=a\\b" << ""
            << "/dl/example.com/cgi@path=a/b" << 2;
        // CR and LF are deleted outright, joining "a" and "b.html" into one name.
        QTest::newRow("line breaks removed") << "http://example.com/a\r\nb.html" << "http://example.com/ab.html" << ""
                                             << "/dl/example.com/ab.html" << 1;
        // A query right after the host is read as a browser reads it: the
        // host's "/" goes in front of it, and the query stays whole.
        QTest::newRow("query without a path") << "http://example.com?x=1" << "http://example.com/?x=1" << ""
                                              << "/dl/example.com/@x=1" << 1;
        // The query's "/" survives because only doubled slashes collapse. Locally it makes "@x=" a
        // folder under example.com+8080, so depth is 2.
        QTest::newRow("query without a path after a port") << "http://example.com:8080?x=/1"
                                                           << "http://example.com:8080/?x=/1" << ""
                                                           << "/dl/example.com+8080/@x=/1" << 2;
        // Port 80 is removed even when a "?" follows it directly rather than a "/".
        QTest::newRow("query without a path after port 80") << "http://example.com:80?x=1" << "http://example.com/?x=1"
                                                            << "" << "/dl/example.com/@x=1" << 1;
        // An "@" after the "?" belongs to the query and does not mark user information, so psw
        // stays empty.
        QTest::newRow("an @ in a query after the host is no user information")
            << "http://example.com?mail=a@b.org" << "http://example.com/?mail=a@b.org" << ""
            << "/dl/example.com/@mail=a@b.org" << 1;
        // "a/b/.." resolves to "a/" before the query is attached, so the local file is "@x" inside
        // folder a.
        QTest::newRow("path ending in .. names the folder above") << "http://example.com/a/b/..?x"
                                                                   << "http://example.com/a/?x" << ""
                                                                   << "/dl/example.com/a/@x" << 2;
        QTest::newRow("path ending in . names its folder") << "http://example.com/a/." << "http://example.com/a/" << ""
                                                            << "/dl/example.com/a/default.htm" << 2;
        QTest::newRow("host and .. is the root") << "http://example.com/.." << "http://example.com/" << ""
                                                 << "/dl/example.com/default.htm" << 1;
        // Without an inserted "/", "example.com" could be stored as a file next to its own folder.
        // The row expects the folder's default document instead.
        QTest::newRow("fragment without a path: the host's folder, not a file named like it")
            << "http://example.com#top" << "http://example.com/" << "" << "/dl/example.com/default.htm" << 1;
        // The fragment is cut before the path is looked for, so the "/" inside "#a/b" never
        // creates a folder.
        QTest::newRow("query and fragment without a path, a slash only in the fragment")
            << "http://example.com?x=1#a/b" << "http://example.com/?x=1" << "" << "/dl/example.com/@x=1" << 1;
        // These replacements happen in the local name only: "%" and "|" become "_", and ":"
        // becomes "+". The canonical address keeps all three characters.
        QTest::newRow("percent, bar and colon replaced")
            << "http://example.com/my%20file|a:b.html" << "http://example.com/my%20file|a:b.html" << ""
            << "/dl/example.com/my_20file_a+b.html" << 1;
        // With two slashes the drive sits where a host would be. It is dropped, and the rest goes
        // under "Local Files".
        QTest::newRow("file with drive letter") << "file://c:/dir/file.html" << "file://c:/dir/file.html" << ""
                                                << "/dl/Local Files/dir/file.html" << 2;
        // "C|" is accepted as a drive written in the old bar form, giving the same name as "c:".
        QTest::newRow("file with drive bar") << "file://C|/dir/file.html" << "file://C|/dir/file.html" << ""
                                             << "/dl/Local Files/dir/file.html" << 2;
        // With three slashes the drive is the first path segment, so it stays as folder "c+" after
        // ":" becomes "+". The folders are Local Files, c+ and dir, hence depth 3.
        QTest::newRow("file, three slashes keep the drive as c+")
            << "file:///c:/dir/file.html" << "file:///c:/dir/file.html" << "" << "/dl/Local Files/c+/dir/file.html" << 3;
        QTest::newRow("file, absolute path") << "file:///home/user/page.html" << "file:///home/user/page.html" << ""
                                             << "/dl/Local Files/home/user/page.html" << 3;
        QTest::newRow("file, parent resolved") << "file:///home/user/a/../b.html" << "file:///home/user/b.html" << ""
                                               << "/dl/Local Files/home/user/b.html" << 3;
        // Leading ".." segments of a file address are dropped from both the address and the local
        // name, so the name stays under "Local Files".
        QTest::newRow("file, parents at the start stay inside")
            << "file://../../etc/passwd" << "file://etc/passwd" << "" << "/dl/Local Files/etc/passwd" << 2;
        // The ftp folder name is "ftp@..", which is not a parent segment, so the host is kept as
        // written.
        QTest::newRow("ftp host .. is a literal folder")
            << "ftp://../x" << "ftp://../x" << "" << "/dl/ftp@../x" << 1;
        // Percent escapes are not decoded, so "%2e%2e" never becomes "..". Locally each "%" turns
        // into "_".
        QTest::newRow("encoded dots stay literal") << "http://%2e%2e/x" << "http://%2e%2e/x" << ""
                                                   << "/dl/_2e_2e/x" << 1;
        // Removing the "." host leaves "x" as the host, stored as a file directly in the root. Its
        // Path "/dl" cleans to the same path as "/dl/", so depth is 0.
        QTest::newRow("host . vanishes with the current-segment rule")
            << "http://./x" << "http://x" << "" << "/dl/x" << 0;
    }

    // Every row here must be accepted. Path and RFile must be FName split at its last "/", which
    // always exists because every expected name starts with kRoot.
    void prepareAddress() {
        QFETCH(QString, address);
        QFETCH(QString, url);
        QFETCH(QString, psw);
        QFETCH(QString, fname);
        QFETCH(int, depth);
        const TPreparedUrl r = PrepareAddress(s(address), kRoot);
        QCOMPARE(int(r.Refusal), int(TUrlRefusal::None));
        QCOMPARE(q(r.URL), url);
        QCOMPARE(q(r.URLPsw), psw);
        QCOMPARE(q(r.FName), fname);
        // Trace for "folder address": Path "/dl/example.com/a/b" plus "/.." three times cleans to
        // "/dl", matching the cleaned kRoot.
        QCOMPARE(r.Depth, depth);
        const auto slash = r.FName.rfind('/');
        QCOMPARE(q(r.Path), q(r.FName.substr(0, slash)));
        QCOMPARE(q(r.RFile), q(r.FName.substr(slash + 1)));
        // Depth is the number of "../" that climb from the file's folder to the root.
        QCOMPARE(QDir::cleanPath(q(r.Path) + QString("/..").repeated(depth)), QDir::cleanPath(q(kRoot)));
    }

    // Refused addresses: schemes other than http, https, ftp and file, no scheme at all, and an
    // empty string.
    void otherSchemesRefused_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("gopher") << "gopher://example.com/";
        QTest::newRow("mailto") << "mailto:someone@example.com";
        QTest::newRow("news") << "news:comp.lang.c";
        QTest::newRow("javascript") << "javascript:void(0)";
        QTest::newRow("no scheme") << "example.com/page.html";
        // Backslashes are not read as slashes in the "://" after the scheme, so this address has
        // no recognised scheme.
        QTest::newRow("backslashes in the scheme") << "http:\\\\example.com\\";
        QTest::newRow("empty") << "";
    }

    // A refusal leaves FName empty, so a caller has no local name to write to.
    void otherSchemesRefused() {
        QFETCH(QString, address);
        const TPreparedUrl r = PrepareAddress(s(address), kRoot);
        QCOMPARE(int(r.Refusal), int(TUrlRefusal::Scheme));
        QVERIFY(r.FName.empty());
    }

    // Names that would leave the root, or that the file system cannot hold.
    void unsafeNamesRefused_data() {
        // The column is a QByteArray rather than a QString so that the NUL row keeps its embedded
        // zero byte through toStdString.
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("host ..") << QByteArray("http://../x");
        // The host ".." is refused whether it is followed by a port, preceded by user information,
        // or stands alone.
        QTest::newRow("host .. with port 80") << QByteArray("http://..:80/etc/passwd");
        QTest::newRow("host .. behind user info") << QByteArray("http://user@../etc/passwd");
        QTest::newRow("host .. alone") << QByteArray("http://..");
        // After the "?", backslashes become local separators, so "..\" would turn into parent
        // segments. These are refused rather than resolved like parents in the path.
        QTest::newRow("backslash parents after ?") << QByteArray("http://example.com/?..\\..\\..\\x");
        QTest::newRow("backslash parents in the query") << QByteArray("http://example.com/a?\\..\\..\\..\\etc");
        // A path ending in "." or ".." names a folder (prepareAddress); the host stays refused.
        QTest::newRow("host .. and a trailing ..") << QByteArray("http://../a/..");
        QTest::newRow("host .. and a trailing .") << QByteArray("http://../.");
        // "\.\" in a query becomes a "/./" segment locally and is refused like "..".
        QTest::newRow("current segment after ?") << QByteArray("http://example.com/a?b=\\.\\x");
        QTest::newRow("file ..") << QByteArray("file://..");
        // The explicit length of 22 keeps the zero byte and the "b" after it. Without it,
        // construction would stop at the NUL.
        QTest::newRow("NUL byte") << QByteArray("http://example.com/a\0b", 22);
    }

    void unsafeNamesRefused() {
        QFETCH(QByteArray, address);
        const TPreparedUrl r = PrepareAddress(address.toStdString(), kRoot);
        QCOMPARE(int(r.Refusal), int(TUrlRefusal::UnsafeName));
        QVERIFY(r.FName.empty());
    }

    // Names a file system cannot hold are refused as too long, and say so.
    void longNamesRefused_data() {
        QTest::addColumn<QByteArray>("address");
        // A single path segment of 300 characters.
        QTest::newRow("segment too long") << QByteArray("http://example.com/") + QByteArray(300, 'a');
        // Each segment has only 8 characters, but 500 of them make a 4500-character path, so the
        // total length alone triggers the refusal.
        QTest::newRow("path too long") << QByteArray("http://example.com") + QByteArray("/abcdefgh").repeated(500);
    }
    void longNamesRefused() {
        QFETCH(QByteArray, address);
        const TPreparedUrl r = PrepareAddress(address.toStdString(), kRoot);
        QCOMPARE(int(r.Refusal), int(TUrlRefusal::NameTooLong));
        QVERIFY(r.FName.empty());
        // The message for this refusal must say "too long" and must not use the wording about
        // leaving the download directory, so the two refusals stay distinguishable.
        const std::string message = RefusalMessage(r.Refusal, "http://example.com/x");
        QVERIFY2(message.find("too long") != std::string::npos, message.c_str());
        QVERIFY(message.find("leave the download directory") == std::string::npos);
    }

    // name must lie strictly below root and contain no "." or ".." segment.
    void insideRoot_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("inside");
        QTest::newRow("plain") << "/dl/host/x" << "/dl/" << true;
        QTest::newRow("root without slash") << "/dl/host/x" << "/dl" << true;
        // Matching is by whole segments, so "/dlhost" does not count as being under "/dl",
        // although "/dl/host" does.
        QTest::newRow("sibling of a root without slash") << "/dlhost/x" << "/dl" << false;
        // The root itself is not inside the root.
        QTest::newRow("root itself") << "/dl/" << "/dl/" << false;
        QTest::newRow("parent segment") << "/dl/host/../../x" << "/dl/" << false;
        QTest::newRow("dot segment") << "/dl/./x" << "/dl/" << false;
        // Dots inside a name are allowed. Only segments that are exactly "." or ".." are rejected.
        QTest::newRow("dots in a name") << "/dl/host/..x/a..b" << "/dl/" << true;
        QTest::newRow("other root") << "/elsewhere/x" << "/dl/" << false;
        // With an empty root, relative names count as inside and absolute ones do not.
        QTest::newRow("empty root, relative") << "host/x" << "" << true;
        QTest::newRow("empty root, absolute") << "/x" << "" << false;
        // A network root beginning with "//" is matched like any other root.
        QTest::newRow("network root") << "//server/share/host/x" << "//server/share/" << true;
    }

    void insideRoot() {
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(bool, inside);
        QCOMPARE(LocalNameInsideRoot(s(name), s(root)), inside);
    }

    // UrlToLocalPath rewrites name in place. absolute asks for root to be prepended and separators
    // to be normalised.
    void urlToLocalPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("expected");
        // The scheme, user and default port are stripped, and "?" becomes "@".
        QTest::newRow("address with user and port 80") << "http://user@host:80/a?b" << false << "" << "host/a@b";
        QTest::newRow("ftp address with port 21") << "ftp://u@host:21/a" << false << "" << "ftp@host/a";
        QTest::newRow("ftp scheme in capitals") << "FTP://host/a" << false << "" << "ftp@host/a";
        QTest::newRow("leading ://") << "://host/x" << false << "" << "host/x";
        // With no scheme, the first segment is still read as host and port, and the same character
        // replacements apply.
        QTest::newRow("host part: port, query, bar, percent")
            << "host:8080/x?y|z%20" << false << "" << "host+8080/x@y_z_20";
        QTest::newRow("user info without scheme") << "user@host/x" << false << "" << "host/x";
        // A leading "ftp@" is kept as the ftp folder marker, whereas "user@" in the row above is
        // dropped as user information.
        QTest::newRow("ftp@ name keeps its @") << "ftp@host/x" << false << "" << "ftp@host/x";
        // A relative name keeps its separators as given. Compare the absolute row below, where
        // backslashes become "/" and doubled separators collapse.
        QTest::newRow("separators kept when relative") << "host\\a/b" << false << "" << "host\\a/b";
        // A drive path maps under "Local Files" with the drive letter dropped, as in the
        // file-address rows.
        QTest::newRow("drive path") << "c:\\dir\\file.htm" << true << "/dl/" << "/dl/Local Files/dir/file.htm";
        QTest::newRow("drive path, relative") << "C:/x" << false << "" << "Local Files/x";
        QTest::newRow("folder gets the default document") << "host/dir/" << true << "/dl/" << "/dl/host/dir/default.htm";
        QTest::newRow("backslashes and doubles") << "host\\a\\\\b//c" << true << "/dl/" << "/dl/host/a/b/c";
        // Collapsing doubled separators does not touch the leading "//" of a network root.
        QTest::newRow("network root keeps its two slashes")
            << "host/x" << true << "//server/share/" << "//server/share/host/x";
        // An empty name gains neither the root nor a default document.
        QTest::newRow("empty name stays empty") << "" << true << "/dl/" << "";
    }

    void urlToLocalPath() {
        QFETCH(QString, name);
        QFETCH(bool, absolute);
        QFETCH(QString, root);
        QFETCH(QString, expected);
        std::string n = s(name);
        UrlToLocalPath(n, absolute, s(root));
        QCOMPARE(q(n), expected);
    }

    // LinkToLocalPath returns a name relative to the root, with the same host, port and query
    // mapping as PrepareAddress.
    void linkToLocalPath_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page") << "http://host/a/b.html" << "host/a/b.html";
        QTest::newRow("bare host") << "http://host" << "host/default.htm";
        // The fragment is cut first, so the folder's default document is appended after "dir/".
        QTest::newRow("folder with fragment") << "http://host/dir/#frag" << "host/dir/default.htm";
        QTest::newRow("ftp") << "ftp://host/pub/x.zip" << "ftp@host/pub/x.zip";
        QTest::newRow("port and query") << "http://host:8080/p?q=1" << "host+8080/p@q=1";
        QTest::newRow("default port") << "http://host:80/p" << "host/p";
        QTest::newRow("backslash in the query") << "http://host/cgi?a\\b" << "host/cgi@a/b";
        QTest::newRow("query right after the host") << "http://host:8080?q=1" << "host+8080/@q=1";
    }

    void linkToLocalPath() {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(q(LinkToLocalPath(s(link))), expected);
    }

    // The local server and the site map find a stored page again from its
    // link: both mappings agree.
    void linkAgreesWithPrepare_data() {
        // The same link must give the same stored file through both functions; otherwise a stored
        // page could not be found from its link.
        QTest::addColumn<QString>("link");
        QTest::newRow("page") << "http://example.com/dir/page.html";
        QTest::newRow("folder") << "http://example.com/dir/";
        QTest::newRow("port and query") << "http://example.com:8080/cgi?x=1&y=2";
        QTest::newRow("ftp") << "ftp://ftp.example.org/pub/a.zip";
        QTest::newRow("query right after the host") << "http://example.com:8080?x=1";
    }

    void linkAgreesWithPrepare() {
        QFETCH(QString, link);
        // kRoot is prepended because LinkToLocalPath leaves it out.
        QCOMPARE(q(kRoot + LinkToLocalPath(s(link))), q(PrepareAddress(s(link), kRoot).FName));
    }

    // The extension a stored name gets from its type, when it does not end
    // in it already.
    void nameWithTypeExtension_data() {
        // NameWithTypeExtension appends the extension for the given type unless the name already
        // ends in one accepted for that type.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("stored");
        // The name ends in ".1", not ".css", because the query was appended, so ".css" is added.
        QTest::newRow("style sheet with a query") << "pydoctheme.css@2022.1" << "text/css" << "pydoctheme.css@2022.1.css";
        // Parameters after ";" are ignored, and HTML gets ".html".
        QTest::newRow("page of a program") << "q.php@a=1" << "text/html; charset=utf-8" << "q.php@a=1.html";
        QTest::newRow("page ending in .html") << "a.html" << "text/html" << "a.html";
        // The existing ending is compared regardless of case, and ".htm" is accepted for HTML.
        QTest::newRow("page ending in .HTM") << "DEFAULT.HTM" << "text/html" << "DEFAULT.HTM";
        // The type is matched regardless of case and surrounding blanks.
        QTest::newRow("type in capitals, blanks") << "x" << " Text/CSS ;charset=x" << "x.css";
        QTest::newRow("script") << "app.js@v=3" << "application/javascript" << "app.js@v=3.js";
        QTest::newRow("old script type") << "lib" << "application/x-javascript" << "lib.js";
        // ".mjs" already counts as a script extension, so nothing is added.
        QTest::newRow("module script") << "m.mjs" << "text/javascript" << "m.mjs";
        QTest::newRow("jpeg as .jpeg") << "photo.jpeg" << "image/jpeg" << "photo.jpeg";
        // For JPEG, ".jpeg" is accepted as it stands, while ".jpg" is the extension appended.
        QTest::newRow("jpeg without extension") << "photo@id=3" << "image/jpeg" << "photo@id=3.jpg";
        // A wrong extension is not replaced. The right one is appended after it.
        QTest::newRow("png named .gif") << "pic.gif" << "image/png" << "pic.gif.png";
        QTest::newRow("svg") << "logo" << "image/svg+xml" << "logo.svg";
        QTest::newRow("json") << "api@q=1" << "application/json" << "api@q=1.json";
        QTest::newRow("xml") << "feed" << "text/xml" << "feed.xml";
        QTest::newRow("pdf") << "paper@v=2" << "application/pdf" << "paper@v=2.pdf";
        QTest::newRow("font") << "f.woff2@v=1" << "font/woff2" << "f.woff2@v=1.woff2";
        // Each of these four rows leaves the name unchanged: no type, plain text, octet stream,
        // and a type missing from the table.
        QTest::newRow("no type") << "data@x=1" << "" << "data@x=1";
        QTest::newRow("plain text tells nothing") << "notes" << "text/plain" << "notes";
        QTest::newRow("octet stream tells nothing") << "blob" << "application/octet-stream" << "blob";
        QTest::newRow("unknown type") << "x" << "application/x-thing" << "x";
        // Only the final name is examined, and the whole path is returned with the extension
        // appended.
        QTest::newRow("full path") << "/dl/h+8080/s/p.css@v=1" << "text/css" << "/dl/h+8080/s/p.css@v=1.css";
    }
    void nameWithTypeExtension() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, stored);
        QCOMPARE(QString::fromStdString(NameWithTypeExtension(name.toStdString(), type.toStdString())), stored);
    }

    // The type a file not fetched yet is expected to have, from its address
    // and whether its link names a document.
    void expectedTypeOfAddress_data() {
        // The type comes from the extension of the last path segment. The query and fragment are
        // ignored, and document decides the result for program pages and names without an
        // extension.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("document");
        QTest::addColumn<QString>("type");
        QTest::newRow("style sheet with a query") << "http://h/_static/p.css?2022.1" << false << "text/css";
        QTest::newRow("extension in capitals") << "http://h/P.CSS" << false << "text/css";
        QTest::newRow("image") << "http://h/i.png?x#y" << false << "image/png";
        // The path's last segment "img" has no dot, and the dot in the query does not count, so no
        // type is expected.
        QTest::newRow("a dot in the query does not count") << "http://h/img?f=a.png" << false << "";
        // ".php" is expected to be HTML only when the link names a document. Embedded, as in the
        // next row, no type is expected.
        QTest::newRow("page of a program") << "http://h/q.php?a=1" << true << "text/html";
        QTest::newRow("program embedded") << "http://h/q.php?a=1" << false << "";
        // A document with no extension, including the root folder with a query, is expected to be
        // HTML.
        QTest::newRow("document without extension") << "http://h/docs/intro" << true << "text/html";
        QTest::newRow("query after the host") << "http://h/?x=1" << true << "text/html";
        // For a document, ".zip" gives its own type, while the "a.tar.gz" row expects no type.
        QTest::newRow("unknown extension of a document") << "http://h/a.zip" << true << "application/zip";
        QTest::newRow("other extension of a document") << "http://h/a.tar.gz" << true << "";
        // ".htm" maps to HTML even when the link is not a document.
        QTest::newRow("htm") << "http://h/a.htm?x" << false << "text/html";
    }
    void expectedTypeOfAddress() {
        QFETCH(QString, address);
        QFETCH(bool, document);
        QFETCH(QString, type);
        // The result is read as Latin-1 text for the comparison.
        QCOMPARE(QString::fromLatin1(ExpectedTypeOfAddress(address.toStdString(), document)), type);
    }

    // FolderDir falls back to the prefix set in initTestCase both for a null folder and for a
    // folder with no directory. A set directory gets a final "/" if it lacks one.
    void folderDir() {
        // A freshly constructed folder has no directory yet, so the first two checks both expect
        // the prefix.
        TDContainer folder;
        QCOMPARE(q(FolderDir(nullptr)), QString("/prefix/"));
        QCOMPARE(q(FolderDir(&folder)), QString("/prefix/"));
        folder.Dir = "/srv/sites/";
        QCOMPARE(q(FolderDir(&folder)), QString("/srv/sites/"));
        folder.Dir = "/srv/sites";  // a directory typed without its final separator
        QCOMPARE(q(FolderDir(&folder)), QString("/srv/sites/"));
    }
};

// The application-less main runs the slots without creating a Qt application object. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestUrlMapping)
#include "test_url_mapping.moc"
