// The "Import Favorites" menu tree read from every bookmark source, each
// made here in a home folder of its own: a favorites folder of .url files,
// a Netscape bookmark file, the Communicator's users, an Opera hot list, a
// Firefox places.sqlite and Chromium/Chrome Bookmarks files. Then the
// sources that are missing or damaged, and the rules of titles, overflow
// and the two line-based formats.
#include "extras/bookmarks/bookmark_places.h"
#include "extras/bookmarks/bookmark_sources.h"
#include "extras/bookmarks/bookmark_tree.h"
#include "extras/bookmarks/netscape_bookmarks.h"
#include "extras/bookmarks/opera_hotlist.h"
#include "gui/extras/places_sqlite.h"
#include "platform/registry.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

// A home of its own: $HOME, $XDG_CONFIG_HOME, $WINEPREFIX and $USER point
// into a temporary folder, and a settings store lives there too.
class FakeHome {
public:
    FakeHome() {
        for (const char* name : kVariables) m_saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", m_dir.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("WINEPREFIX");
        qputenv("USER", "tester");
    }
    ~FakeHome() {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
    }
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    void write(const QString& relative, const QByteArray& data) const {
        const QString file = path(relative);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), data.size());
    }
    Registry& registry() { return m_registry; }

private:
    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "WINEPREFIX", "USER"};
    QTemporaryDir m_dir;
    Registry m_registry{m_dir.filePath("registry.reg").toStdString()};
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

const QString kFavorites = ".wine/drive_c/users/tester/Favorites/";

QByteArray Shortcut(const char* url) { return QByteArray("[InternetShortcut]\r\nURL=") + url + "\r\n"; }

void MakeFavorites(FakeHome& home) {
    home.write(kFavorites + "Zeta.url", Shortcut("http://zeta.example/"));
    home.write(kFavorites + "alpha.URL", Shortcut("http://alpha.example/"));
    home.write(kFavorites + "NoAddress.url", "[InternetShortcut]\r\nIconIndex=0\r\n");
    home.write(kFavorites + "readme.txt", "not a shortcut");
    home.write(kFavorites + "News/Daily.url", Shortcut("http://daily.example/"));
    home.write(kFavorites + "news/Other.url", Shortcut("http://other.example/"));  // same caption as News
    home.write(kFavorites + ".hidden/Secret.url", Shortcut("http://secret.example/"));
    QVERIFY(QDir().mkpath(home.path(kFavorites + "Links")));
}

const char* kNetscapeFile =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
    "    <DT><H3 ADD_DATE=\"1\">Tools &amp; Toys</H3>\n"
    "    <DL><p>\n"
    "        <DT><A HREF='http://single.example/say\"hi\"'>Single quoted</A>\n"
    "        <DT><A NAME=\"x\">No address at all</A>\n"
    "        <DT><A HREF=\"http://q.example/?a=1&amp;b=2\" ADD_DATE=\"2\">Query</A>\n"
    "    </DL><p>\n"
    "    <HR>\n"
    "    <DT><A HREF=http://bare.example/>Bare</A>\n"
    "</DL><p>\n"
    "    <DT><A HREF=\"http://after.example/\">After the end</A>\n";

const char* kNetscapeTree =
    "[Tools & Toys]\n"
    "  Single quoted <http://single.example/say\"hi\">\n"
    "  Query <http://q.example/?a=1&b=2>\n"
    "-\n"
    "Bare <http://bare.example/>\n";

const char* kHotList =
    "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n"
    "#FOLDER\n\tID=1\n\tNAME=Opera\n\tCREATED=1\n\n"
    "#URL\n\tID=2\n\tNAME=Opera Web\n\tURL=http://www.opera.example/\n\n"
    "-\n\n"
    "#url\n\tname=Lower case record\n\tICON=x\n\turl=http://lower.example/\n";  // no "-" after the last entry

QSqlQuery Exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql)) qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query;
}

// A places.sqlite with the tables and columns Firefox uses (fewer of them).
void MakePlaces(const QString& file) {
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        Exec(db, "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR)");
        Exec(db, "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
                 "parent INTEGER, position INTEGER, title LONGVARCHAR, guid TEXT)");
        Exec(db, "INSERT INTO moz_places VALUES (1, 'http://quarrow.example/', 'Quarrow'), "
                 "(2, 'https://read.example/long', NULL), (3, 'place:sort=8&maxResults=10', NULL), "
                 "(4, 'http://first.example/', NULL), (5, 'http://tagged.example/', NULL)");
        Exec(db, "INSERT INTO moz_bookmarks VALUES "
                 "(1, 2, NULL, 0, 0, '', 'root________'), (2, 2, NULL, 1, 0, 'menu', 'menu________'), "
                 "(3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____'), (4, 2, NULL, 1, 2, 'tags', 'tags________'), "
                 "(5, 2, NULL, 1, 3, 'unfiled', 'unfiled_____'), (6, 2, NULL, 1, 4, 'mobile', 'mobile______'), "
                 "(10, 1, 1, 3, 1, 'Quarrow home', 'a1'), (11, 2, NULL, 3, 0, 'Reading', 'a2'), "
                 "(12, 1, 2, 11, 0, NULL, 'a3'), (13, 3, NULL, 11, 1, NULL, 'a4'), (14, 1, 3, 11, 2, 'Most Visited', 'a5'), "
                 "(15, 1, 4, 2, 1, 'Second', 'a6'), (16, 1, 1, 2, 0, 'First', 'a7'), "
                 "(17, 2, NULL, 4, 0, 'sometag', 'a8'), (18, 1, 5, 17, 0, NULL, 'a9')");
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
}

QByteArray ChromiumFile(const char* barEntries) {
    return QByteArray("{\"checksum\": \"0\", \"version\": 1, \"roots\": {"
                      "\"bookmark_bar\": {\"name\": \"Bookmarks bar\", \"type\": \"folder\", \"children\": [") +
           barEntries +
           "]}, \"other\": {\"name\": \"Other bookmarks\", \"type\": \"folder\", \"children\": []},"
           "\"synced\": {\"name\": \"Mobile bookmarks\", \"type\": \"folder\", \"children\": []}}}";
}

enum Source { Favorites, Navigator, Communicator, Opera, Firefox, Chromium, ChromeProfiles };

void MakeSource(Source source, FakeHome& home) {
    switch (source) {
    case Favorites: MakeFavorites(home); break;
    case Navigator: home.write(".netscape/bookmarks.html", kNetscapeFile); break;
    case Communicator: {
        RegKey users = *home.registry().OpenKey(RegRoot::LocalMachine, "Software\\Netscape\\Netscape Navigator\\Users", true);
        users.OpenKey("alice", true)->WriteString("DirRoot", home.path("alice").toStdString());
        users.OpenKey("bob", true)->WriteString("DirRoot", home.path("bob").toStdString());
        home.write("alice/bookmark.htm", kNetscapeFile);
        home.write("bob/bookmark.htm", "<DL><p>\n<DT><A HREF=\"http://bob.example/\">Bob's page</A>\n</DL>\n");
        break;
    }
    case Opera:
        home.write(".opera/opera6.ini", ("[User Prefs]\nHot List File Ver2=" + home.path("lists/hot.adr") + "\n").toUtf8());
        home.write("lists/hot.adr", kHotList);
        home.write(".opera/opera6.adr", "#URL\nNAME=Not this one\nURL=http://wrong.example/\n");
        break;
    case Firefox:
        home.write(".mozilla/firefox/profiles.ini",
                   "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-release\nIsRelative=1\n"
                   "Path=ab12.default-release\nDefault=1\n");
        MakePlaces(home.path(".mozilla/firefox/ab12.default-release/places.sqlite"));
        break;
    case Chromium:
        home.write(".config/chromium/Default/Bookmarks",
                   ChromiumFile("{\"type\": \"url\", \"name\": \"Chromium page\", \"url\": \"https://www.chromium.org/\"},"
                                "{\"type\": \"folder\", \"name\": \"Work\", \"children\": ["
                                "{\"type\": \"url\", \"name\": \"Wiki\", \"url\": \"http://wiki.example/\"}]}"));
        break;
    case ChromeProfiles:
        qputenv("XDG_CONFIG_HOME", home.path("conf").toUtf8());
        home.write("conf/google-chrome/Default/Bookmarks",
                   ChromiumFile("{\"type\": \"url\", \"name\": \"Home\", \"url\": \"http://home.example/\"}"));
        home.write("conf/google-chrome/Profile 1/Bookmarks",
                   ChromiumFile("{\"type\": \"url\", \"name\": \"Office\", \"url\": \"http://office.example/\"}"));
        home.write("conf/google-chrome/Local State",
                   "{\"profile\": {\"info_cache\": {\"Default\": {\"name\": \"Person 1\"}, \"Profile 1\": {\"name\": \"Work\"}}}}");
        break;
    }
}

BookmarkMenu ReadAll(FakeHome& home, int maxItems = 0) {
    return ReadBookmarkSources(LocateBookmarkPlaces(home.registry()), gui::ReadPlacesSqlite, maxItems);
}

QString Tree(const std::vector<BookmarkNode>& entries) { return QString::fromStdString(DescribeTree(entries)); }

QString Log(const BookmarkMenu& menu) {
    QStringList lines;
    for (const std::string& line : menu.log) lines << QString::fromStdString(line);
    return lines.join('\n');
}

}  // namespace

class TestBookmarks : public QObject {
    Q_OBJECT
private slots:
    void menuTreeOfEachSource_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("favorites folder: folders first, case-insensitive order, one of two names alike")
            << int(Favorites)
            << "[MS IE Favorites]\n"
               "  [Links]\n"
               "  [News]\n"
               "    Daily <http://daily.example/>\n"
               "  alpha <http://alpha.example/>\n"
               "  NoAddress <N/A>\n"
               "  Zeta <http://zeta.example/>\n";
        QTest::newRow("Netscape bookmark file in ~/.netscape")
            << int(Navigator) << QString("[Navigator Bookmarks]\n") + QString(kNetscapeTree).replace(QRegularExpression("^", QRegularExpression::MultilineOption), "  ");
        QTest::newRow("Communicator users from the settings store")
            << int(Communicator)
            << QString("[Communicator Users Bookmarks]\n  [alice]\n") +
                   QString(kNetscapeTree).replace(QRegularExpression("^", QRegularExpression::MultilineOption), "    ") +
                   "  [bob]\n    Bob's page <http://bob.example/>\n";
        QTest::newRow("Opera hot list named by opera6.ini")
            << int(Opera)
            << "[Opera HotList]\n"
               "  [Opera]\n"
               "    Opera Web <http://www.opera.example/>\n"
               "  Lower case record <http://lower.example/>\n";
        QTest::newRow("Firefox places.sqlite: roots by name, position order, no tags or queries")
            << int(Firefox)
            << "[Firefox Bookmarks]\n"
               "  [Bookmarks Menu]\n"
               "    First <http://quarrow.example/>\n"
               "    Second <http://first.example/>\n"
               "  [Bookmarks Toolbar]\n"
               "    [Reading]\n"
               "      https://read.example/long <https://read.example/long>\n"
               "      -\n"
               "    Quarrow home <http://quarrow.example/>\n";
        QTest::newRow("Chromium Bookmarks JSON")
            << int(Chromium)
            << "[Chromium Bookmarks]\n"
               "  [Bookmarks bar]\n"
               "    Chromium page <https://www.chromium.org/>\n"
               "    [Work]\n"
               "      Wiki <http://wiki.example/>\n";
        QTest::newRow("two Chrome profiles under $XDG_CONFIG_HOME, named by Local State")
            << int(ChromeProfiles)
            << "[Google Chrome Bookmarks]\n"
               "  [Person 1]\n"
               "    [Bookmarks bar]\n"
               "      Home <http://home.example/>\n"
               "  [Work]\n"
               "    [Bookmarks bar]\n"
               "      Office <http://office.example/>\n";
    }

    void menuTreeOfEachSource() {
        QFETCH(int, source);
        QFETCH(QString, expected);
        FakeHome home;
        MakeSource(Source(source), home);
        const BookmarkMenu menu = ReadAll(home);
        QCOMPARE(Tree(menu.sources), expected);
        QCOMPARE(Log(menu), QString());
    }

    // Every source at once keeps the order of the menu.
    void sourcesInMenuOrder() {
        FakeHome home;
        for (Source s : {Favorites, Navigator, Communicator, Opera, Firefox, Chromium}) MakeSource(s, home);
        QStringList captions;
        for (const BookmarkNode& source : ReadAll(home).sources) captions << QString::fromStdString(source.caption);
        QCOMPARE(captions, QStringList({"MS IE Favorites", "Navigator Bookmarks", "Communicator Users Bookmarks",
                                        "Opera HotList", "Firefox Bookmarks", "Chromium Bookmarks"}));
    }

    // A source that settings name but is missing, or that cannot be read,
    // is left out with a log line; the Chromium source beside it stays.
    void missingOrDamagedSourcesAreSkipped_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("logged");
        QTest::newRow("favorites named but missing") << "favorites" << "the favorites folder \"%1/gone\" does not exist";
        QTest::newRow("Navigator file named but missing")
            << "navigator" << "the Navigator bookmark file \"%1/gone.html\" cannot be read: No such file or directory";
        QTest::newRow("Communicator user without DirRoot") << "communicator" << "the Communicator user \"carol\" has no DirRoot";
        QTest::newRow("hot list named but missing") << "opera" << "the hot list \"%1/gone.adr\" that %1/.opera/opera6.ini names does not exist";
        QTest::newRow("empty hot list") << "empty opera" << "the Opera hot list \"%1/.opera/opera6.adr\" holds no bookmarks";
        QTest::newRow("profile without places.sqlite")
            << "firefox missing" << "the bookmarks of Firefox profile \"p\" (\"%1/.mozilla/firefox/p/places.sqlite\") do not exist";
        QTest::newRow("places.sqlite that is no database")
            << "firefox damaged" << "the bookmarks of Firefox profile \"p\" (\"%1/.mozilla/firefox/p/places.sqlite\") cannot be read";
        QTest::newRow("cut-off Chrome JSON")
            << "chrome damaged" << "the bookmark file \"%1/.config/google-chrome/Default/Bookmarks\" is damaged";
        QTest::newRow("wrong type in the settings store")
            << "registry type" << "the setting Software\\Netscape\\Netscape Navigator\\Bookmark List: Invalid data type for 'File Location'";
    }

    void missingOrDamagedSourcesAreSkipped() {
        QFETCH(QString, damage);
        QFETCH(QString, logged);
        FakeHome home;
        MakeSource(Chromium, home);
        Registry& reg = home.registry();
        const std::string gone = home.path("gone").toStdString();
        if (damage == "favorites")
            reg.OpenKey(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true)
                ->WriteString("Favorites", gone);
        if (damage == "navigator")
            reg.OpenKey(RegRoot::CurrentUser, "Software\\Netscape\\Netscape Navigator\\Bookmark List", true)
                ->WriteString("File Location", gone + ".html");
        if (damage == "registry type")
            reg.OpenKey(RegRoot::CurrentUser, "Software\\Netscape\\Netscape Navigator\\Bookmark List", true)
                ->WriteInteger("File Location", 7);
        if (damage == "communicator")
            reg.OpenKey(RegRoot::LocalMachine, "Software\\Netscape\\Netscape Navigator\\Users\\carol", true);
        if (damage == "opera") home.write(".opera/opera6.ini", ("[user prefs]\nHOT LIST FILE VER2=" + gone + ".adr\n").c_str());
        if (damage == "empty opera") home.write(".opera/opera6.adr", "Opera Hotlist version 2.0\n\n-\n");
        if (damage.startsWith("firefox")) {
            home.write(".mozilla/firefox/profiles.ini", "[Profile0]\nName=p\nPath=p\n");
            QVERIFY(QDir().mkpath(home.path(".mozilla/firefox/p")));
            if (damage == "firefox damaged") home.write(".mozilla/firefox/p/places.sqlite", QByteArray(4096, 'x'));
        }
        if (damage == "chrome damaged") home.write(".config/google-chrome/Default/Bookmarks", ChromiumFile("").left(60));

        const BookmarkMenu menu = ReadAll(home);
        const QString expected = "Import Favorites: " + QString(logged).replace("%1", home.root());
        QVERIFY2(Log(menu).startsWith(expected), qPrintable(Log(menu)));
        QVERIFY(Log(menu).endsWith("; it is left out."));
        QCOMPARE(menu.log.size(), size_t(1));
        QStringList captions;
        for (const BookmarkNode& source : menu.sources) captions << QString::fromStdString(source.caption);
        // The Communicator's item stays even when none of its users can be read.
        QCOMPARE(captions, damage == "communicator" ? QStringList({"Communicator Users Bookmarks", "Chromium Bookmarks"})
                                                    : QStringList({"Chromium Bookmarks"}));
    }

    void titlesAndOverflow() {
        const std::string t45(45, 'a');
        QCOMPARE(ShortenTitle(t45), t45);
        const std::string t46 = std::string(21, 'b') + "cccc" + std::string(21, 'd');
        QCOMPARE(ShortenTitle(t46), std::string(21, 'b') + "..." + std::string(21, 'd'));
        // Characters, not bytes: 46 two-byte letters are shortened to 45 of them.
        QCOMPARE(QString::fromStdString(ShortenTitle(QString(46, QChar(0xE9)).toStdString())),
                 QString(21, QChar(0xE9)) + "..." + QString(21, QChar(0xE9)));
        QCOMPARE(MenuLevelLimit(768, 24), 28);
        QCOMPARE(MenuLevelLimit(150, 24), 0);  // fewer than three lines: no ">>" at all
        QCOMPARE(MenuLevelLimit(0, 24), 0);

        // With a limit of 20, a favorites folder of 30 shortcuts shows 19 and
        // ">>" with the other 11.
        FakeHome home;
        for (int i = 0; i < 30; ++i)
            home.write(kFavorites + QString("Site %1.url").arg(i, 2, 10, QChar('0')), Shortcut("http://x.example/"));
        const BookmarkMenu menu = ReadAll(home, 20);
        QCOMPARE(menu.sources.size(), size_t(1));
        const std::vector<BookmarkNode>& level = menu.sources[0].children;
        QCOMPARE(level.size(), size_t(20));
        QCOMPARE(level[18].caption, std::string("Site 18"));
        QCOMPARE(level[19].kind, BookmarkNode::Kind::Overflow);
        QCOMPARE(level[19].children.size(), size_t(11));
        QCOMPARE(level[19].children.back().caption, std::string("Site 29"));
        // A longer level chains ">>" items, each with M - 1 entries.
        std::vector<BookmarkNode> many(10, BookmarkNode::Separator());
        ApplyOverflow(many, 4);
        QCOMPARE(QString::fromStdString(DescribeTree(many)), "-\n-\n-\n>>\n  -\n  -\n  -\n  >>\n    -\n    -\n    -\n    >>\n      -\n");
    }

    // Lines of the two line-based formats that must add nothing or stop the parse.
    void lineFormatsEdgeCases() {
        QCOMPARE(Tree(ParseNetscapeBookmarks("<DT><A NAME=\"a\">Just a name</A>\n<DT><H3 no close\n<DT><A HREF=\"x\" no text\n")), QString());
        QCOMPARE(Tree(ParseNetscapeBookmarks("<DT><A HREF='http://a.example/'x'>Quote ends it</A>\n")),
                 "Quote ends it <http://a.example/>\n");
        QCOMPARE(Tree(ParseOperaHotList("Opera Hotlist version 2.0\n\n")), QString());
        QCOMPARE(Tree(ParseOperaHotList("#FOLDER\nNAME=Open\n#URL\nNAME=Cut off\n")), "[Open]\n");
        // Nesting deeper than the deepest level made stays at that level and
        // the closing lines still match.
        std::string deep;
        for (int i = 0; i < kMaxBookmarkDepth + 20; ++i) deep += "<DT><H3>F</H3>\n";
        deep += "<DT><A HREF=\"http://deep.example/\">Deep</A>\n";
        for (int i = 0; i < kMaxBookmarkDepth + 21; ++i) deep += "</DL>\n";
        deep += "<DT><A HREF=\"http://top.example/\">Top</A>\n";
        const std::vector<BookmarkNode> tree = ParseNetscapeBookmarks(deep);
        QCOMPARE(tree.size(), size_t(1));  // the last "</DL>" ended the file
        const BookmarkNode* node = &tree.front();
        int depth = 1;
        while (!node->children.empty() && node->children.front().kind == BookmarkNode::Kind::Folder) {
            node = &node->children.front();
            ++depth;
        }
        QCOMPARE(depth, kMaxBookmarkDepth);
        QCOMPARE(node->children.size(), size_t(1));
        QCOMPARE(node->children.front().caption, std::string("Deep"));
    }
};

QTEST_GUILESS_MAIN(TestBookmarks)
#include "test_bookmarks.moc"
