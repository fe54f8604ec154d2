// The URL filter and its parts: SplitUrl, the extension, SameDomain,
// GroupMatch, keyword lists with their state lines, and the whole filter on
// a Project with the factory settings and small changes to them.
#include "engine/urls/get_rec.h"
#include "engine/urls/url_filter.h"
#include "projects/folder.h"
#include "config/settings.h"

#include <QtTest>

using namespace quarrow;

namespace {

// Conversions between QString test data and the std::string API under test.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// "a|b| xo" -> {"a", "b", " xo"}
std::vector<std::string> lines(const QString& text) {
    std::vector<std::string> out;
    // Needed because QString::split on an empty string yields one empty element; "|" still gives
    // two empty lines.
    if (text.isEmpty()) return out;
    for (const QString& line : text.split('|')) out.push_back(s(line));
    return out;
}

// Position in this list is the FileTypes index used by applySetup and by the FileGroup checks;
// unknown names give -1.
int categoryIndex(const QString& name) {
    static const QStringList names = {"Text", "Images", "Video", "Audio", "Archive", "UDef", "Other"};
    return int(names.indexOf(name));
}

// Applies "key=value;key;..." settings to a Project: RSrvsBx, RPathBx,
// RFileBx, RProtBx, RProt (numbers), URL, the six keyword lists ("a|b| xo")
// and per category <Cat>.Exclude, <Cat>.OnlySelected, <Cat>.Location=N,
// <Cat>.Exts=a|b.
void applySetup(TDClass& p, const QString& setup) {
    for (const QString& item : setup.split(';', Qt::SkipEmptyParts)) {
        const QString key = item.section('=', 0, 0);
        const QString value = item.section('=', 1);
        if (key == "RSrvsBx") p.RSrvsBx = value.toInt();
        else if (key == "RPathBx") p.RPathBx = value.toInt();
        else if (key == "RFileBx") p.RFileBx = value.toInt();
        else if (key == "RProtBx") p.RProtBx = value.toInt();
        else if (key == "RProt") p.RProt = value.toInt();
        else if (key == "URL") p.URL = s(value);
        else if (key == "RSrvsIn") p.RSrvsIn = lines(value);
        else if (key == "RSrvsEx") p.RSrvsEx = lines(value);
        else if (key == "RPathIn") p.RPathIn = lines(value);
        else if (key == "RPathEx") p.RPathEx = lines(value);
        else if (key == "RFileIn") p.RFileIn = lines(value);
        else if (key == "RFileEx") p.RFileEx = lines(value);
        else if (key == "Session") p.HasSession = true;
        else if (key == "SessionEx") p.SessionEx = lines(value);
        else {
            // Any other key must be "<Cat>.<field>"; an unknown category or field fails the test
            // with the key in the message.
            const int c = categoryIndex(key.section('.', 0, 0));
            QVERIFY2(c >= 0, qPrintable("unknown setup key " + key));
            TFTRec& rec = p.FileTypes[c];
            // For Exts the items become CR LF separated lines, so "gif|jpg| xo" holds two entries
            // and a state line.
            const QString field = key.section('.', 1);
            if (field == "Exclude") rec.Exclude = true;
            else if (field == "OnlySelected") rec.OnlySelected = true;
            else if (field == "Location") rec.Location = value.toInt();
            else if (field == "Exts") rec.Exts = s(value.split('|').join("\r\n"));
            else QFAIL(qPrintable("unknown setup key " + key));
        }
    }
}

// Start address of the Project in urlFilter and in most prepareUrl rows.
const char* const kStart = "http://www.example.com/docs/index.html";

}  // namespace

class TestUrlFilter : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any slot, so every row works on the factory settings.
    void initTestCase() { SetDefaultSettings(); }

    // Host keeps the port but loses user information; path runs to the last separator before any
    // '?' or '#'; the rest is the file, and "default.htm" fills an empty name ahead of the query
    // or fragment.
    void splitUrl_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::newRow("page") << "http://www.example.com/dir/sub/page.html" << "www.example.com" << "/dir/sub/" << "page.html";
        // A bare host gives an empty path, while a host followed directly by '?' or '#' gives "/",
        // as the last three rows show.
        QTest::newRow("bare host") << "http://www.example.com" << "www.example.com" << "" << "default.htm";
        QTest::newRow("root") << "http://www.example.com/" << "www.example.com" << "/" << "default.htm";
        // The '/' inside the query does not move the path split: "/a/" and "b?x=/c#f".
        QTest::newRow("user, port, query with slash, fragment")
            << "http://user:pw@host:8080/a/b?x=/c#f" << "host:8080" << "/a/" << "b?x=/c#f";
        QTest::newRow("folder with query") << "http://host/a/?q=1" << "host" << "/a/" << "default.htm?q=1";
        QTest::newRow("folder with fragment") << "http://host/a/#top" << "host" << "/a/" << "default.htm#top";
        QTest::newRow("backslashes") << "ftp://host\\dir\\f.txt" << "host" << "\\dir\\" << "f.txt";
        // In a file address the drive "c:" lands in the host field.
        QTest::newRow("file address") << "file:///c:/dir/x.htm" << "c:" << "/dir/" << "x.htm";
        QTest::newRow("no scheme") << "host/dir/x" << "host" << "/dir/" << "x";
        QTest::newRow("query right after the port") << "http://host:8080?x=/1" << "host:8080" << "/" << "default.htm?x=/1";
        QTest::newRow("fragment right after the host") << "http://host#a/b" << "host" << "/" << "default.htm#a/b";
        QTest::newRow("user information before a bare query") << "http://u:p@host?x" << "host" << "/" << "default.htm?x";
    }

    void splitUrl() {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, file);
        const TUrlParts parts = SplitUrl(s(address));
        QCOMPARE(q(parts.Host), host);
        QCOMPARE(q(parts.Path), path);
        QCOMPARE(q(parts.File), file);
    }

    // The extension is taken after the last dot of the name, ignoring anything from '?' or '#'; a
    // trailing dot gives none, a leading dot gives the rest.
    void fileExtension_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("extension");
        QTest::newRow("query does not count") << "page.asp?img=a.gif" << "asp";
        QTest::newRow("last dot wins") << "a.tar.gz" << "gz";
        QTest::newRow("none") << "download" << "";
        QTest::newRow("trailing dot") << "file." << "";
        QTest::newRow("fragment does not count") << "default.htm#x.y" << "htm";
        QTest::newRow("leading dot") << ".htaccess" << "htaccess";
    }

    void fileExtension() {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        QCOMPARE(q(FileExtension(s(file))), extension);
    }

    void sameDomain_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("same");
        QTest::newRow("start host") << "www.example.com" << "www.example.com" << true;
        QTest::newRow("other first label") << "news.example.com" << "www.example.com" << true;
        QTest::newRow("deeper host") << "a.b.example.com" << "www.example.com" << true;
        QTest::newRow("bare domain") << "example.com" << "www.example.com" << true;
        QTest::newRow("other domain") << "www.example.org" << "www.example.com" << false;
        QTest::newRow("name ending in the domain") << "badexample.com" << "www.example.com" << false;
        QTest::newRow("tail of the domain") << "ample.com" << "www.example.com" << false;
        QTest::newRow("empty host") << "" << "www.example.com" << false;
        QTest::newRow("ports ignored") << "news.example.com:8080" << "www.example.com:80" << true;
        QTest::newRow("start host without dot") << "anything.org" << "localhost" << true;
    }

    void sameDomain() {
        QFETCH(QString, host);
        QFETCH(QString, start);
        QFETCH(bool, same);
        QCOMPARE(SameDomain(s(host), s(start)), same);
    }

    // Within a keyword "^" anchors the start, "$" the end, and "[..]" matches one listed
    // character; an unclosed bracket lists the rest of the keyword, and empty brackets, an empty
    // keyword or empty text never match. Matching is case-sensitive.
    void keywordMatch_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        QTest::newRow("^ at the start") << "^www" << "www.example.com" << true;
        QTest::newRow("^ elsewhere") << "^www" << "web.www.com" << false;
        QTest::newRow("$ at the end") << "com$" << "example.com" << true;
        QTest::newRow("$ elsewhere") << "com$" << "comics.org" << false;
        QTest::newRow("^...$ whole") << "^example.com$" << "example.com" << true;
        QTest::newRow("^...$ part") << "^example.com$" << "www.example.com" << false;
        QTest::newRow("anywhere") << "exam" << "www.example.com" << true;
        QTest::newRow("not there") << "exam" << "www.sample.com" << false;
        QTest::newRow("brackets, first letter") << "[ab]c" << "xxbcxx" << true;
        QTest::newRow("brackets, second letter") << "[ab]c" << "xacx" << true;
        QTest::newRow("brackets, other letter") << "[ab]c" << "xccx" << false;
        QTest::newRow("brackets anchored") << "^[wn]ww" << "nww.x" << true;
        QTest::newRow("unclosed bracket lists the rest") << "x[abc" << "xb" << true;
        QTest::newRow("unclosed bracket, other letter") << "x[abc" << "xd" << false;
        QTest::newRow("empty brackets match nothing") << "[]a" << "a" << false;
        QTest::newRow("longer than the text") << "abcd" << "abc" << false;
        QTest::newRow("exact case") << "WWW" << "www" << false;
        QTest::newRow("empty keyword") << "" << "a" << false;
        QTest::newRow("empty text") << "a" << "" << false;
        QTest::newRow("anchors only") << "^$" << "x" << false;
    }

    void keywordMatch() {
        QFETCH(QString, keyword);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(KeywordMatch(s(keyword), s(text)), match);
    }

    // A state line such as " xo" gives entry i the character at i + 1: "x" enabled, "o" disabled,
    // none enabled. An include list passes on a match of an enabled entry or when no enabled entry
    // exists; an exclude list fails only on such a match.
    void keywordList_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("include");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pass");
        QTest::newRow("include, match") << "^www" << true << "www.x.org" << true;
        QTest::newRow("include, no match") << "^www" << true << "ftp.x.org" << false;
        QTest::newRow("include, disabled entry") << "^www|^ftp| xo" << true << "ftp.x.org" << false;
        QTest::newRow("include, enabled entry") << "^www|^ftp| xo" << true << "www.x.org" << true;
        QTest::newRow("include, all disabled passes") << "^www| o" << true << "ftp.x.org" << true;
        QTest::newRow("include, state line only") << " xx" << true << "ftp.x.org" << true;
        QTest::newRow("include, empty") << "" << true << "ftp.x.org" << true;
        QTest::newRow("include, empty line only") << "|" << true << "ftp.x.org" << true;
        // With " o", "a" is disabled and "b", beyond the state line, is enabled, so "b" passes and
        // "a" finds no enabled match.
        QTest::newRow("include, entry without state char enabled") << "a|b| o" << true << "b" << true;
        QTest::newRow("include, disabled entry does not match") << "a|b| o" << true << "a" << false;
        // The rows expect list matching to ignore entry case, though KeywordMatch alone is
        // case-sensitive.
        QTest::newRow("include, entries in capitals") << "^WWW" << true << "www.x.org" << true;
        QTest::newRow("exclude, match") << "ads" << false << "ads.x.org" << false;
        QTest::newRow("exclude, no match") << "ads" << false << "www.x.org" << true;
        QTest::newRow("exclude, disabled") << "ads| o" << false << "ads.x.org" << true;
        QTest::newRow("exclude, empty") << "" << false << "ads.x.org" << true;
    }

    void keywordList() {
        QFETCH(QString, list);
        QFETCH(bool, include);
        QFETCH(QString, text);
        QFETCH(bool, pass);
        QCOMPARE(KeywordList(lines(list), s(text), include), pass);
    }

    // StateLineOf gives the last line only when it starts with a space; EntryCount leaves that
    // line out.
    void stateLines() {
        QVERIFY(IsStateLine(" xo"));
        QVERIFY(!IsStateLine("xo"));
        QVERIFY(!IsStateLine(""));
        const std::vector<std::string> withState = {"a", "b", " xo"};
        QCOMPARE(q(std::string(StateLineOf(withState))), QString(" xo"));
        QCOMPARE(EntryCount(withState), std::size_t(2));
        const std::vector<std::string> without = {"a", "b"};
        QVERIFY(StateLineOf(without).empty());
        QCOMPARE(EntryCount(without), std::size_t(2));
        QVERIFY(EntryEnabled(" xo", 0));
        QVERIFY(!EntryEnabled(" xo", 1));
        QVERIFY(EntryEnabled(" xo", 2));  // no character: enabled
        QVERIFY(EntryEnabled("", 5));
        QVERIFY(!EntryEnabled(" x?", 1));  // only "x" enables
    }

    // Listing decides first: an unlisted extension is NotListed whatever the flags. A listed one
    // is Refused when Exclude is set, or when OnlySelected is set and its state character disables
    // it; lists and state lines are compared regardless of case.
    void groupMatch_data() {
        QTest::addColumn<QString>("exts");
        QTest::addColumn<bool>("exclude");
        QTest::addColumn<bool>("onlySelected");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("result");
        const int notListed = int(TGroupMatch::NotListed), accepted = int(TGroupMatch::Accepted),
                  refused = int(TGroupMatch::Refused);
        QTest::newRow("listed") << "gif|jpg|png" << false << false << "jpg" << accepted;
        QTest::newRow("not listed") << "gif|jpg|png" << false << false << "htm" << notListed;
        QTest::newRow("no extension") << "gif|jpg|png" << false << false << "" << notListed;
        QTest::newRow("empty list") << "" << false << false << "gif" << notListed;
        QTest::newRow("excluded") << "gif|jpg|png" << true << false << "jpg" << refused;
        QTest::newRow("excluded, not listed") << "gif|jpg|png" << true << false << "htm" << notListed;
        // In " xox" gif and png are enabled and jpg disabled.
        QTest::newRow("only selected, disabled") << "gif|jpg|png| xox" << false << true << "jpg" << refused;
        QTest::newRow("only selected, enabled") << "gif|jpg|png| xox" << false << true << "png" << accepted;
        QTest::newRow("only selected, no state char") << "gif|jpg|png| xo" << false << true << "png" << accepted;
        QTest::newRow("only selected, no state line") << "gif|jpg" << false << true << "jpg" << accepted;
        QTest::newRow("state line ignored without only selected") << "gif|jpg| xo" << false << false << "jpg" << accepted;
        QTest::newRow("list in capitals") << "GIF|JPG" << false << false << "gif" << accepted;
        QTest::newRow("state line in capitals") << "gif|jpg| XO" << false << true << "gif" << accepted;
        // The state line is never an entry, so " xo" as an extension is not listed.
        QTest::newRow("state line is no entry") << "gif| xo" << false << false << " xo" << notListed;
    }

    void groupMatch() {
        QFETCH(QString, exts);
        QFETCH(bool, exclude);
        QFETCH(bool, onlySelected);
        QFETCH(QString, extension);
        QFETCH(int, result);
        TFTRec rec;
        rec.Exts = s(exts.split('|').join("\r\n"));
        if (exts.isEmpty()) rec.Exts.clear();
        rec.Exclude = exclude;
        rec.OnlySelected = onlySelected;
        QCOMPARE(int(GroupMatch(rec, s(extension))), result);
    }

    // FileGroup is checked after the call, so each row also shows whether the URL was refused
    // before or after a category was chosen.
    void urlFilter_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isImage");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("group");  // category left in FileGroup; "none" when unset

        // The start address is accepted even when its own filters would refuse it, and no category
        // is chosen for it.
        QTest::newRow("start address passes every filter")
            << "Text.Exclude;Other.Exclude;RSrvsBx=2;RSrvsEx=example" << kStart << false << true << "none";
        QTest::newRow("same filters refuse another page")
            << "Text.Exclude;Other.Exclude;RSrvsBx=2;RSrvsEx=example" << "http://www.example.com/docs/a.html" << false
            << false << "Text";
        // Only the exact start text counts: an upper-case scheme makes it an ordinary URL, refused
        // by the server keyword list.
        QTest::newRow("start address compared exactly")
            << "RSrvsBx=2;RSrvsEx=example" << "HTTP://www.example.com/docs/index.html" << false << false << "Text";

        // RSrvsBx selects the server rule, as these rows expect: 3 same domain, 1 same server
        // regardless of case, 2 keyword lists.
        QTest::newRow("domain: other first label") << "RSrvsBx=3" << "http://news.example.com/x.html" << false << true << "Text";
        QTest::newRow("domain: bare domain") << "RSrvsBx=3" << "http://example.com/x.html" << false << true << "Text";
        QTest::newRow("domain: other domain") << "RSrvsBx=3" << "http://www.example.org/x.html" << false << false << "Text";
        QTest::newRow("domain: look-alike") << "RSrvsBx=3" << "http://badexample.com/" << false << false << "Text";
        QTest::newRow("server: start server") << "RSrvsBx=1" << "http://www.example.com/x.html" << false << true << "Text";
        QTest::newRow("server: capitals") << "RSrvsBx=1" << "http://WWW.EXAMPLE.COM/x.html" << false << true << "Text";
        QTest::newRow("server: other") << "RSrvsBx=1" << "http://news.example.com/x.html" << false << false << "Text";
        QTest::newRow("server: start with a query right after its host")
            << "RSrvsBx=1;URL=http://www.example.com:8080?x=1" << "http://www.example.com:8080/a.html" << false << true
            << "Text";

        // RPathBx=1 accepts URLs under the start directory "/docs/" on any host; "/doc/" is not
        // under it.
        QTest::newRow("directory: subdirectory") << "RPathBx=1" << "http://www.example.com/docs/sub/a.html" << false << true << "Text";
        QTest::newRow("directory: other host, same path") << "RPathBx=1" << "http://other.org/docs/a.html" << false << true << "Text";
        QTest::newRow("directory: parent") << "RPathBx=1" << "http://www.example.com/a.html" << false << false << "Text";
        QTest::newRow("directory: similar name") << "RPathBx=1" << "http://www.example.com/doc/a.html" << false << false << "Text";
        // RFileBx=1 compares only the file name, ignoring case, host and directory.
        QTest::newRow("file name: same") << "RFileBx=1" << "http://other.org/x/INDEX.HTML" << false << true << "Text";
        QTest::newRow("file name: other") << "RFileBx=1" << "http://www.example.com/docs/main.html" << false << false << "Text";

        // The category comes from the file extension, so "a.gif" in the query does not make the
        // page an image.
        QTest::newRow("query does not decide the category")
            << "Images.Exclude" << "http://www.example.com/page.asp?img=a.gif" << false << true << "Text";
        QTest::newRow("folder address is a Text page") << "" << "http://www.example.com/dir/" << false << true << "Text";
        QTest::newRow("image category") << "" << "http://www.example.com/pic.gif" << true << true << "Images";
        // An excluded category refuses embedded images and hyperlinks to them alike.
        QTest::newRow("images excluded, embedded") << "Images.Exclude" << "http://www.example.com/pic.gif" << true << false << "none";
        QTest::newRow("images excluded, hyperlink") << "Images.Exclude" << "http://www.example.com/pic.gif" << false << false << "none";
        // Excluding Text does not stop a link to a page; when a hyperlinked file's own category is
        // excluded and Text is excluded too, it is fetched as Text instead, while embedded files
        // are still refused.
        QTest::newRow("text excluded, page link fetched as Text")
            << "Text.Exclude" << "http://www.example.com/a.html" << false << true << "Text";
        QTest::newRow("text excluded, image still Images") << "Text.Exclude" << "http://www.example.com/pic.gif" << false << true << "Images";
        QTest::newRow("text and images excluded, hyperlink to image")
            << "Text.Exclude;Images.Exclude" << "http://www.example.com/pic.gif" << false << true << "Text";
        QTest::newRow("text and images excluded, embedded image")
            << "Text.Exclude;Images.Exclude" << "http://www.example.com/pic.gif" << true << false << "none";
        QTest::newRow("today's image: png") << "" << "http://www.example.com/a.png" << true << true << "Images";
        QTest::newRow("today's image: svg") << "" << "http://www.example.com/a.svg" << true << true << "Images";
        QTest::newRow("today's image: webp") << "" << "http://www.example.com/a.WEBP" << true << true << "Images";
        QTest::newRow("today's image: avif") << "" << "http://www.example.com/a.avif" << true << true << "Images";
        QTest::newRow("today's image, images excluded") << "Images.Exclude" << "http://www.example.com/a.png" << true << false << "none";
        QTest::newRow("today's video: mp4") << "" << "http://www.example.com/a.mp4" << false << true << "Video";
        QTest::newRow("today's video: webm") << "" << "http://www.example.com/a.webm" << false << true << "Video";
        QTest::newRow("today's audio: ogg") << "" << "http://www.example.com/a.ogg" << false << true << "Audio";
        QTest::newRow("today's archive: 7z") << "" << "http://www.example.com/a.7z" << false << true << "Archive";
        QTest::newRow("today's page: php") << "" << "http://www.example.com/a.php?x=1" << false << true << "Text";
        QTest::newRow("font stays in Other: woff2") << "" << "http://www.example.com/a.woff2" << false << true << "Other";
        QTest::newRow("unlisted goes to Other") << "" << "http://www.example.com/file.xyz" << false << true << "Other";
        QTest::newRow("no extension goes to Other") << "" << "http://www.example.com/download" << false << true << "Other";
        QTest::newRow("Other excluded") << "Other.Exclude" << "http://www.example.com/file.xyz" << false << false << "none";
        QTest::newRow("Other and Text excluded, hyperlink")
            << "Text.Exclude;Other.Exclude" << "http://www.example.com/file.xyz" << false << true << "Text";
        QTest::newRow("Other and Text excluded, embedded")
            << "Text.Exclude;Other.Exclude" << "http://www.example.com/file.xyz" << true << false << "none";
        // With OnlySelected, "jpg" is disabled by the "o" at its place in " xo", while "gif" stays
        // enabled.
        QTest::newRow("only selected, disabled extension")
            << "Images.OnlySelected;Images.Exts=gif|jpg| xo" << "http://www.example.com/a.jpg" << true << false << "none";
        QTest::newRow("only selected, enabled extension")
            << "Images.OnlySelected;Images.Exts=gif|jpg| xo" << "http://www.example.com/a.gif" << true << true << "Images";
        QTest::newRow("user-defined category") << "UDef.Exts=pdf" << "http://www.example.com/a.pdf" << false << true << "UDef";

        // Location overrides the server and directory rules for its category: 1 start server, 2
        // start directory on any host, 3 any site; with no Location the filters decide. Refused
        // rows still set FileGroup, so this check comes after the category.
        QTest::newRow("location starting server, same") << "Images.Location=1" << "http://www.example.com/a.gif" << true << true << "Images";
        QTest::newRow("location starting server, other") << "Images.Location=1" << "http://cdn.other.org/a.gif" << true << false << "Images";
        QTest::newRow("location starting directory, other host")
            << "Images.Location=2" << "http://cdn.other.org/docs/a.gif" << true << true << "Images";
        QTest::newRow("location starting directory, outside")
            << "Images.Location=2" << "http://www.example.com/img/a.gif" << true << false << "Images";
        QTest::newRow("location any site beats the server rule")
            << "Images.Location=3;RSrvsBx=1" << "http://cdn.other.org/a.gif" << true << true << "Images";
        QTest::newRow("location from the filters") << "RSrvsBx=1" << "http://cdn.other.org/a.gif" << true << false << "Images";

        // Protocol refusals leave FileGroup unset, so this check precedes the category; with
        // RProtBx=1 the scheme must match the start's regardless of case.
        QTest::newRow("protocol of the start: ftp refused") << "RProtBx=1" << "ftp://www.example.com/a.zip" << false << false << "none";
        QTest::newRow("protocol of the start: http") << "RProtBx=1" << "http://x.org/a.html" << false << true << "Text";
        QTest::newRow("protocol of the start: capitals") << "RProtBx=1" << "HTTP://x.org/a.html" << false << true << "Text";
        // RProt=2 is a value under which these rows expect http refused and ftp accepted.
        QTest::newRow("custom protocols: http off") << "RProtBx=2;RProt=2" << "http://x.org/a.html" << false << false << "none";
        QTest::newRow("custom protocols: ftp on") << "RProtBx=2;RProt=2" << "ftp://x.org/a.zip" << false << true << "Archive";

        // Keyword refusals come after the category is set; the disabled "^ftp" entry leaves "^www"
        // as the only enabled include entry.
        QTest::newRow("server keywords: disabled include entry")
            << "RSrvsBx=2;RSrvsIn=^www|^ftp| xo" << "ftp://ftp.example.com/a.zip" << false << false << "Archive";
        QTest::newRow("server keywords: enabled include entry")
            << "RSrvsBx=2;RSrvsIn=^www|^ftp| xo" << "http://www.other.org/" << false << true << "Text";
        QTest::newRow("server keywords: all include entries disabled")
            << "RSrvsBx=2;RSrvsIn=^www| o" << "http://ftp.x.org/" << false << true << "Text";
        QTest::newRow("server keywords: ending") << "RSrvsBx=2;RSrvsIn=.org$" << "http://www.example.com/" << false << false << "Text";
        QTest::newRow("directory keywords") << "RPathBx=2;RPathIn=^/docs/" << "http://x.org/docs/a/b.html" << false << true << "Text";
        QTest::newRow("directory keywords, outside") << "RPathBx=2;RPathIn=^/docs/" << "http://x.org/img/b.html" << false << false << "Text";
        QTest::newRow("file keywords exclude") << "RFileBx=2;RFileEx=.exe$" << "http://x.org/setup.exe" << false << false << "Other";
        // File name keywords see the fragment, which SplitUrl keeps in the file part.
        QTest::newRow("file keywords see the fragment")
            << "RFileBx=2;RFileEx=#skip" << "http://x.org/a.html#skip" << false << false << "Text";

        // Session words are searched in directories, file name and query regardless of case, but
        // not in the host or fragment; these refusals come before the category.
        QTest::newRow("session: logout refused") << "Session" << "http://www.example.com/logout" << false << false << "none";
        QTest::newRow("session: a word in the query, any case")
            << "Session" << "http://www.example.com/account.php?do=Sign-Out&next=/" << false << false << "none";
        QTest::newRow("session: a word in a folder")
            << "Session" << "http://www.example.com/account/signout/" << false << false << "none";
        QTest::newRow("session: a word in the host passes")
            << "Session" << "http://logout.example.com/a.html" << false << true << "Text";
        QTest::newRow("session: a word in the fragment passes")
            << "Session" << "http://www.example.com/a.html#logout" << false << true << "Text";
        // The start address passes the session check too, again with no category.
        QTest::newRow("session: the start address passes")
            << "Session;URL=http://www.example.com/logout.html" << "http://www.example.com/logout.html" << false << true
            << "none";
        // SessionEx replaces the default words, so "quit" is refused and "logout" becomes allowed.
        QTest::newRow("session: the Project's own words")
            << "Session;SessionEx=quit" << "http://www.example.com/quit.html" << false << false << "none";
        QTest::newRow("session: its own words replace the defaults")
            << "Session;SessionEx=quit" << "http://www.example.com/logout.html" << false << true << "Text";
        QTest::newRow("no session: logout followed") << "" << "http://www.example.com/logout.html" << false << true << "Text";
    }

    // Each row starts from a fresh Project reset to defaults with kStart as its start, which a
    // URL= setup item can replace; FileGroup is compared by address with the Project's own
    // FileTypes entry.
    void urlFilter() {
        QFETCH(QString, setup);
        QFETCH(QString, url);
        QFETCH(bool, isImage);
        QFETCH(bool, accepted);
        QFETCH(QString, group);
        TDClass project;
        project.ResetToDefaults();
        project.URL = kStart;
        applySetup(project, setup);
        TGetRec item;
        item.URL = s(url);
        item.IsImage = isImage;
        item.Project = &project;
        QCOMPARE(UrlFilter(project, item), accepted);
        if (group == "none") QVERIFY(item.FileGroup == nullptr);
        else QVERIFY(item.FileGroup == &project.FileTypes[categoryIndex(group)]);
    }

    // PrepareUrl: the mapping, the filter between its steps, and the refusals.
    void prepareUrl_data() {
        // refusal holds a TUrlRefusal as int; url is the address after PrepareUrl rewrites it, and
        // fname the expected local file name, empty for refused rows.
        QTest::addColumn<QString>("projectUrl");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fname");
        const int none = int(TUrlRefusal::None), filtered = int(TUrlRefusal::Filtered),
                  scheme = int(TUrlRefusal::Scheme), unsafe = int(TUrlRefusal::UnsafeName);
        // User information, the default port 80 and the fragment are dropped from the URL; the
        // file goes under the folder's Dir, then host and path.
        QTest::newRow("accepted into the folder's directory")
            << kStart << "" << "http://user:pw@www.example.com:80/docs/a.html#x" << none
            << "http://www.example.com/docs/a.html" << "/sites/www.example.com/docs/a.html";
        // The address is first made canonical with a trailing "/", then compared with the start: a
        // start stored with the slash matches and bypasses its own exclude list, one stored
        // without it does not.
        QTest::newRow("start address in canonical form passes")
            << "http://www.example.com/" << "RSrvsBx=2;RSrvsEx=example" << "http://www.example.com" << none
            << "http://www.example.com/" << "/sites/www.example.com/default.htm";
        QTest::newRow("start address not canonical is filtered")
            << "http://www.example.com" << "RSrvsBx=2;RSrvsEx=example" << "http://www.example.com" << filtered
            << "http://www.example.com/" << "";
        // A refused URL keeps its fragment, so the filter runs before the fragment is removed.
        QTest::newRow("filter sees the fragment")
            << kStart << "RFileBx=2;RFileEx=#skip" << "http://x.org/a.html#skip" << filtered << "http://x.org/a.html#skip" << "";
        // "&amp;" becomes "&" before filtering, so the "amp;" keyword finds nothing; the '?' of
        // the query becomes '@' in the file name.
        QTest::newRow("filter sees & for &amp;")
            << kStart << "RFileBx=2;RFileEx=amp;" << "http://x.org/a?b=1&amp;c=2" << none << "http://x.org/a?b=1&c=2"
            << "/sites/x.org/a@b=1&c=2";
        // file: addresses skip the protocol rule that refuses http in the next row, and are stored
        // under "Local Files".
        QTest::newRow("file addresses are never filtered")
            << kStart << "RProtBx=2;RProt=0" << "file:///home/u/a.html" << none << "file:///home/u/a.html"
            << "/sites/Local Files/home/u/a.html";
        QTest::newRow("http refused by the protocol rule")
            << kStart << "RProtBx=2;RProt=0" << "http://x.org/a.html" << filtered << "http://x.org/a.html" << "";
        // https with its default port 443 is stored in the same host directory as http.
        QTest::newRow("https stored beside http") << kStart << "" << "https://x.org:443/a.html" << none
                                                  << "https://x.org/a.html" << "/sites/x.org/a.html";
        // Under the same RProt value that accepted ftp in urlFilter, https is refused like http.
        QTest::newRow("https counts as http for the protocol rule")
            << kStart << "RProtBx=2;RProt=2" << "https://x.org/a.html" << filtered << "https://x.org/a.html" << "";
        QTest::newRow("https is the start protocol of an http start")
            << kStart << "RProtBx=1" << "https://x.org/a.html" << none << "https://x.org/a.html" << "/sites/x.org/a.html";
        QTest::newRow("gopher refused") << kStart << "" << "gopher://x.org/" << scheme << "gopher://x.org/" << "";
        // ".." as a host gives an unsafe name; the password is stripped from the URL, and the
        // message built from that URL must not show it.
        QTest::newRow("unsafe name refused") << kStart << "" << "http://u:secret@../x" << unsafe << "http://../x" << "";
    }

    void prepareUrl() {
        QFETCH(QString, projectUrl);
        QFETCH(QString, setup);
        QFETCH(QString, address);
        QFETCH(int, refusal);
        QFETCH(QString, url);
        QFETCH(QString, fname);
        TDContainer folder;
        folder.Dir = "/sites";
        auto* project = static_cast<TDClass*>(folder.AddChild(std::make_unique<TDClass>()));
        project->ResetToDefaults();
        project->URL = s(projectUrl);
        applySetup(*project, setup);

        // Stale names, post data and depth are set first so the checks can tell what PrepareUrl
        // rewrites and what it leaves alone.
        TGetRec item;
        item.Project = project;
        item.URL = s(address);
        item.PostData = "a=1";
        item.FName = "old";
        item.Path = "oldpath";
        item.RFile = "oldfile";
        item.Depth = 7;
        // Starts at a value other than None, so the check below shows PrepareUrl writes None on
        // success.
        TUrlRefusal why = TUrlRefusal::Scheme;
        QCOMPARE(item.PrepareUrl(&why), refusal == int(TUrlRefusal::None));
        QCOMPARE(int(why), refusal);
        // Post data is cleared whatever the outcome.
        QVERIFY(item.PostData.empty());
        QCOMPARE(q(item.URL), url);
        if (refusal == int(TUrlRefusal::None)) {
            QCOMPARE(q(item.FName), fname);
            // On success FName is exactly Path + "/" + RFile.
            QCOMPARE(q(item.Path + "/" + item.RFile), fname);
        } else {
            // A refused item keeps its local names.
            QCOMPARE(q(item.FName), QString("old"));
            QCOMPARE(q(item.Path), QString("oldpath"));
            QCOMPARE(q(item.RFile), QString("oldfile"));
            QCOMPARE(item.Depth, 7);
        }
        if (refusal == int(TUrlRefusal::UnsafeName)) {
            const QString message = q(UnsafeNameMessage(item.URL));
            QVERIFY(message.contains("http://../x"));
            QVERIFY(!message.contains("secret"));
        }
    }

    // With no Project the file goes under the global Params.PathPrefix, depth becomes 1 and no
    // category is set.
    void prepareUrlWithoutProject() {
        Params.PathPrefix = "/prefix/";
        TGetRec item;
        item.URL = "http://x.org/a.gif";
        QVERIFY(item.PrepareUrl());
        QCOMPARE(q(item.FName), QString("/prefix/x.org/a.gif"));
        QCOMPARE(item.Depth, 1);
        QVERIFY(item.FileGroup == nullptr);
    }
};

QTEST_APPLESS_MAIN(TestUrlFilter)
#include "test_url_filter.moc"
