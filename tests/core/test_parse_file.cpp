// Link extraction of stored files: the rewritten page on disk, the server's
// copy and the description entry after the parse, the items handed to the
// sink, messages for unreadable sources, uncreatable targets and a full
// disk, class files, Flash movies and script files, and redirect stubs.
#include "store/descr_file.h"
#include "engine/queue/item_store.h"
#include "store/local_store.h"
#include "engine/queue/parse_file.h"
#include "projects/folder.h"
#include "config/settings.h"
#include "support/test_support.h"

#include <QtTest>

using namespace quarrow;
using quarrow::test::readAll;
using quarrow::test::writeAll;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// True for a file or a folder alike.
bool exists(const std::string& path) { return QFileInfo::exists(q(path)); }

// Records what ParseFile hands out: found links as items, redirect notes apart from them, and
// messages tagged " [stop]" when the parse asks to stop.
class Sink : public TParseSink {
public:
    void FoundItem(std::unique_ptr<TGetRec> item) override { items.push_back(std::move(item)); }
    void ItemDoneNote(std::unique_ptr<TGetRec> note) override { notes.push_back(std::move(note)); }
    // The suffix lets a test compare a message and its stop flag as one string.
    void Message(const std::string& text, bool stop) override { messages << q(text) + (stop ? " [stop]" : ""); }

    // Addresses of the found items, in the order ParseFile reported them.
    QStringList urls() const {
        QStringList out;
        for (const auto& item : items) out << q(item->URL);
        return out;
    }

    std::vector<std::unique_ptr<TGetRec>> items;
    std::vector<std::unique_ptr<TGetRec>> notes;
    QStringList messages;
};

// A download directory <tmp>/root/ with one Project of www.site.com.
class Site {
public:
    // The Project has Lev 3. Items made below get Lev 2, and links found in them arrive with Lev
    // 1.
    Site() {
        folder.Dir = root();
        // AddChild returns the added child, which folder owns, so project stays valid as long as
        // the Site lives.
        project = static_cast<TDClass*>(folder.AddChild(std::make_unique<TDClass>()));
        // Defaults come first, so the URL and Lev set after them override them.
        project->ResetToDefaults();
        project->URL = "http://www.site.com/";
        project->Lev = 3;
    }
    std::string base() const { return m_dir.path().toStdString(); }
    // Ends with a slash, and file names of found items begin with it.
    std::string root() const { return base() + "/root/"; }

    // A page item as the queue holds it after its transfer, with its folder
    // made and its transfer file holding body.
    std::unique_ptr<TGetRec> item(const std::string& address, const QByteArray& body,
                                  const std::string& contentType = "text/html") {
        auto it = std::make_unique<TGetRec>();
        it->Project = project;
        it->URL = address;
        it->Img = true;
        it->Srv = true;
        it->Lev = 2;
        // An address PrepareUrl rejects makes item return null, which tests check with QVERIFY.
        if (!it->PrepareUrl()) return nullptr;
        it->ContentType = contentType;
        // Each call gets a new numbered transfer file, htt1.tmp, htt2.tmp and so on, so several
        // items in one Site never share one.
        it->Temp = base() + "/htt" + std::to_string(++m_temps) + ".tmp";
        writeAll(it->Temp, body);
        // Creates the item's folder so a parse can write its target there.
        EnsureFolders(it->Path);
        return it;
    }

    // What storing the answer leaves for a page: the server's copy and a
    // description entry.
    void storePage(TGetRec& it) {
        bool page = false;
        // Storing must succeed and class the item as a page. Afterwards FName + ".primary" and a
        // description entry exist.
        QVERIFY(StoreDownloadedFile(it, " Tue, 01 Jan 2030 00:00:00 GMT", page));
        QVERIFY(page);
    }

    TDContainer folder;
    TDClass* project = nullptr;

private:
    QTemporaryDir m_dir;
    int m_temps = 0;
};

// Returns the entry's Unchanged flag, or 255 when no description entry can be read.
uint8_t unchangedFlag(const TGetRec& it) {
    TDescr3Rec entry;
    if (!ReadDescr(it.Path, it.RFile, entry)) return 255;
    return entry.Unchanged;
}

}  // namespace

class TestParseFile : public QObject {
    Q_OBJECT

private slots:
    // Restores the default settings before each test, undoing diskFull's Params.DiskSpace.
    void init() { SetDefaultSettings(); }

    // Without a counted change, links are rewritten relative to the stored page, the server's copy
    // is removed and Unchanged becomes 1.
    void pageWithoutCountedChange() {
        Site site;
        auto it = site.item("http://www.site.com/dir/page.html",
                            "<a href=\"http://www.other.com/x.html\"><img src=\"/i/a.gif\"><a href=\"b.html\">");
        QVERIFY(it);
        site.storePage(*it);
        QVERIFY(exists(it->FName + ".primary"));
        QCOMPARE(unchangedFlag(*it), uint8_t(0));

        Sink sink;
        // Passes the item, the source file, the target, whether to write the translated page, and
        // the sink.
        const TParseOutcome outcome = ParseFile(*it, it->Temp, it->FName, true, sink);
        QVERIFY(outcome.Read && outcome.Written);
        QVERIFY(!outcome.Changed);
        QVERIFY(outcome.PrimaryRemoved);
        QCOMPARE(readAll(it->FName),
                 QByteArray("<a href=\"../../www.other.com/x.html\"><img src=\"../i/a.gif\"><a href=\"b.html\">"));
        QVERIFY(!exists(it->FName + ".primary"));
        QCOMPARE(unchangedFlag(*it), uint8_t(1));
        QVERIFY(sink.messages.isEmpty());

        // Found items come in the order their links appear in the page.
        QCOMPARE(sink.urls(), (QStringList{"http://www.other.com/x.html", "http://www.site.com/i/a.gif",
                                           "http://www.site.com/dir/b.html"}));
        QCOMPARE(outcome.Found, 3);
        QCOMPARE(outcome.Accepted, 3);
        for (const auto& found : sink.items) {
            QCOMPARE(q(found->Referer), q(it->URL));
            QCOMPARE(found->Project, site.project);
            // One level below the page's Lev 2.
            QCOMPARE(found->Lev, 1);
            QVERIFY(found->Img && found->Srv);
            QVERIFY(found->FName.starts_with(site.root()));
        }
        // Only the img link is flagged as an image.
        QVERIFY(!sink.items[0]->IsImage);
        QVERIFY(sink.items[1]->IsImage);
        QCOMPARE(q(sink.items[1]->FName), q(site.root() + "www.site.com/i/a.gif"));
    }

    // The '?' in the link becomes '@' in the stored page. That counts as a change, so the server's
    // copy stays and Unchanged stays 0.
    void pageWithCountedChange() {
        Site site;
        auto it = site.item("http://www.site.com/dir/page.html", "<a href=\"list.php?id=1\">");
        site.storePage(*it);
        Sink sink;
        const TParseOutcome outcome = ParseFile(*it, it->Temp, it->FName, true, sink);
        QVERIFY(outcome.Changed);
        QVERIFY(!outcome.PrimaryRemoved);
        QCOMPARE(readAll(it->FName), QByteArray("<a href=\"list.php@id=1\">"));
        QCOMPARE(readAll(it->FName + ".primary"), QByteArray("<a href=\"list.php?id=1\">"));
        QCOMPARE(unchangedFlag(*it), uint8_t(0));
        // The found address keeps its '?'; only the stored page uses the '@' form.
        QCOMPARE(sink.urls(), QStringList{"http://www.site.com/dir/list.php?id=1"});
    }

    // The server's copy is read as it came; the stored page is read with its
    // climbs to the root taken back for hosts.
    void serverCopyAndStoredPage() {
        Site site;
        const QByteArray body = "<a href=\"../../www.other.com/p.html\">";
        auto it = site.item("http://www.site.com/dir/page.html", body);
        writeAll(it->FName + ".primary", body);
        Sink fromCopy;
        ParseFile(*it, it->FName + ".primary", it->FName, true, fromCopy);
        QCOMPARE(fromCopy.urls(), QStringList{"http://www.site.com/www.other.com/p.html"});

        writeAll(it->FName, body);
        Sink fromStored;
        // Read from the stored page with writing off, the climb to the root is taken as a host
        // name, and the page is left as it was.
        const TParseOutcome outcome = ParseFile(*it, it->FName, it->FName, false, fromStored);
        QCOMPARE(fromStored.urls(), QStringList{"http://www.other.com/p.html"});
        QVERIFY(!outcome.Written);
        QCOMPARE(readAll(it->FName), body);
    }

    // Read for links only: nothing is written, the server's copy stays.
    void linksOnly() {
        Site site;
        // The base tag changes what y.html resolves against and is kept in it->Base.
        auto it = site.item("http://www.site.com/dir/page.html", "<base href=\"http://www.other.org/x/\"><a href=y.html>");
        writeAll(it->FName + ".primary", "old copy");
        Sink sink;
        const TParseOutcome outcome = ParseFile(*it, it->Temp, it->FName, false, sink);
        QVERIFY(outcome.Read && !outcome.Written && !outcome.PrimaryRemoved);
        QVERIFY(!exists(it->FName));
        QCOMPARE(readAll(it->FName + ".primary"), QByteArray("old copy"));
        QCOMPARE(sink.urls(), QStringList{"http://www.other.org/x/y.html"});
        QCOMPARE(q(it->Base), QString("http://www.other.org/x/"));
    }

    void unreadableSource() {
        Site site;
        auto it = site.item("http://www.site.com/p.html", "x");
        const std::string missing = site.base() + "/nothing.tmp";
        Sink sink;
        // A missing source gives one message without the stop flag, and no target is made.
        const TParseOutcome outcome = ParseFile(*it, missing, it->FName, true, sink);
        QVERIFY(!outcome.Read);
        QCOMPARE(sink.messages, QStringList{q("Error reading from file: " + missing)});
        QVERIFY(!exists(it->FName));
        // A folder is no file to read either.
        Sink again;
        // A directory passed as the source gives the same message.
        ParseFile(*it, site.base(), it->FName, true, again);
        QCOMPARE(again.messages, QStringList{q("Error reading from file: " + site.base())});
    }

    // The target cannot be made: no links, the server's copy stays, the
    // redirect stub is still written.
    void targetNotCreatable() {
        Site site;
        auto it = site.item("http://www.site.com/dir/page.html", "<a href=\"b.html\">");
        // The stub at RedirectFrom is written even though the target cannot be made, and one note
        // reaches the sink.
        it->RedirectFrom = site.root() + "www.site.com/old.html";
        it->RedirectDepth = 1;
        // The missing/ folder was never made, so the target cannot be created there.
        const std::string target = site.root() + "www.site.com/missing/page.html";
        Sink sink;
        const TParseOutcome outcome = ParseFile(*it, it->Temp, target, true, sink);
        QVERIFY(!outcome.Written);
        QCOMPARE(sink.messages, QStringList{q("Error creating file: " + target)});
        QVERIFY(sink.items.empty());
        QVERIFY(exists(it->RedirectFrom));
        QCOMPARE(sink.notes.size(), std::size_t(1));
    }

    void diskFull() {
        Site site;
        auto it = site.item("http://www.site.com/dir/page.html", "<a href=\"b.html\">");
        site.storePage(*it);
        Params.DiskSpace = 2000000000;  // megabytes no disk has
        Sink sink;
        const TParseOutcome outcome = ParseFile(*it, it->Temp, it->FName, true, sink);
        QVERIFY(!outcome.Written);
        // A lack of space carries the stop flag. Nothing is written, and the server's copy from
        // storePage stays.
        QCOMPARE(sink.messages, QStringList{q("Not enough disk space: " + it->FName) + " [stop]"});
        QVERIFY(sink.items.empty());
        QVERIFY(!exists(it->FName));
        QVERIFY(exists(it->FName + ".primary"));
    }

    // On-line translation: a link the filter refuses stays on the server.
    void filteredLinkOnline() {
        Site site;
        site.project->RSrvsBx = 1;  // this server only
        site.project->LTMethod = 1;
        auto it = site.item("http://www.site.com/dir/page.html", "<a href=\"http://www.other.com/x.html\"><a href=\"x.html\">");
        site.storePage(*it);
        Sink sink;
        const TParseOutcome outcome = ParseFile(*it, it->Temp, it->FName, true, sink);
        // Both links are counted as found, but only the one on the same server is accepted.
        QCOMPARE(outcome.Found, 2);
        QCOMPARE(outcome.Accepted, 1);
        QCOMPARE(sink.urls(), QStringList{"http://www.site.com/dir/x.html"});
        // The refused link keeps its full address because no stored file exists for it yet.
        QCOMPARE(readAll(it->FName), QByteArray("<a href=\"http://www.other.com/x.html\"><a href=\"x.html\">"));
        // Once the other server's file is stored, the link leads to it.
        EnsureFolders(site.root() + "www.other.com");
        writeAll(site.root() + "www.other.com/x.html", "stored");
        QVERIFY(!exists(it->FName + ".primary"));  // an address kept as it is reads back the same
        Sink again;
        // Parsing again finds the stored file and rewrites the link relative to it.
        ParseFile(*it, it->Temp, it->FName, true, again);
        QCOMPARE(readAll(it->FName), QByteArray("<a href=\"../../www.other.com/x.html\"><a href=\"x.html\">"));
    }

    void userInformation() {
        Site site;
        // Found items inherit the page's URLPsw unless a link carries its own user information,
        // which is moved out of the address into URLPsw.
        auto it = site.item("http://www.site.com/p.html", "<a href=\"a.html\"><a href=\"http://me:pw@www.site.com/b.html\">");
        it->URLPsw = "user:secret";
        Sink sink;
        ParseFile(*it, it->Temp, it->FName, false, sink);
        QCOMPARE(sink.items.size(), std::size_t(2));
        QCOMPARE(q(sink.items[0]->URLPsw), QString("user:secret"));
        QCOMPARE(q(sink.items[1]->URLPsw), QString("me:pw"));
        QCOMPARE(q(sink.items[1]->URL), QString("http://www.site.com/b.html"));
    }

    void nameOutsideTheRoot() {
        Site site;
        // A ".." host would put the file outside the root. That link is dropped with
        // UnsafeNameMessage, and the other is kept.
        auto it = site.item("http://www.site.com/p.html", "<a href=\"http://../x.html\"><a href=\"ok.html\">");
        Sink sink;
        ParseFile(*it, it->Temp, it->FName, false, sink);
        QCOMPARE(sink.urls(), QStringList{"http://www.site.com/ok.html"});
        QCOMPARE(sink.messages, QStringList{q(UnsafeNameMessage("http://../x.html"))});
    }

    void javaClassItem() {
        Site site;
        // The explicit length of 32 keeps the embedded zero bytes in the QByteArray.
        const QByteArray cls("\xCA\xFE\xBA\xBE\0\0\0\x2E\0\x04\x01\0\x06Helper\x07\0\x01\x01\0\x07pic.gif", 32);
        auto it = site.item("http://www.site.com/app/Main.class", cls, "application/octet-stream");
        it->JavaClass = true;
        Sink sink;
        const TParseOutcome outcome = ParseFile(*it, it->Temp, it->FName, true, sink);
        QVERIFY(outcome.Written);
        // The class file is written unchanged. Links are found for it, and only the class link is
        // marked JavaClass.
        QCOMPARE(readAll(it->FName), cls);
        QCOMPARE(sink.urls(), (QStringList{"http://www.site.com/app/Helper.class", "http://www.site.com/app/pic.gif"}));
        QVERIFY(sink.items[0]->JavaClass);
        QVERIFY(!sink.items[1]->JavaClass);
    }

    void flashItem() {
        Site site;
        // The explicit length of 19 keeps the zero bytes in the QByteArray.
        const QByteArray movie("FWS\x06\0\0\0\0\0intro.swf\0", 19);
        auto it = site.item("http://www.site.com/f/main.swf", movie, "application/x-shockwave-flash");
        Sink sink;
        ParseFile(*it, it->Temp, it->FName, true, sink);
        // The movie is copied unchanged, and the name inside it becomes a link beside the movie.
        QCOMPARE(readAll(it->FName), movie);
        QCOMPARE(sink.urls(), QStringList{"http://www.site.com/f/intro.swf"});

        // A compressed movie is read as a page: nothing useful, and copied
        // byte for byte, zero bytes included.
        QByteArray compressed = movie;
        compressed[0] = 'C';
        auto packed = site.item("http://www.site.com/f/packed.swf", compressed, "application/x-shockwave-flash");
        Sink none;
        ParseFile(*packed, packed->Temp, packed->FName, true, none);
        QVERIFY(none.items.empty());
        QCOMPARE(readAll(packed->FName), compressed);
    }

    void scriptFile() {
        Site site;
        // In a script file, both the quoted string and the tag inside the comment are taken as
        // links.
        auto it = site.item("http://www.site.com/js/menu.js", "img = \"pics/a.gif\"; // <a href=\"p.html\">",
                            "application/x-javascript");
        Sink sink;
        ParseFile(*it, it->Temp, it->FName, true, sink);
        QCOMPARE(sink.urls(), (QStringList{"http://www.site.com/js/pics/a.gif", "http://www.site.com/js/p.html"}));
        // With EnableScript off, the same file yields no links.
        site.project->EnableScript = false;
        Sink none;
        ParseFile(*it, it->Temp, it->FName, false, none);
        QVERIFY(none.items.empty());
    }

    // A style sheet is parsed as a sheet, whatever its type says, when its
    // name or its type says it is one: links against its own address, the
    // stored sheet translated.
    void styleSheetFile_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("by type") << "http://www.site.com/css/main.php" << "text/css";
        QTest::newRow("by name") << "http://www.site.com/css/main.css" << "application/octet-stream";
    }
    void styleSheetFile() {
        QFETCH(QString, address);
        QFETCH(QString, contentType);
        Site site;
        // Either the type or the .css name makes the file parse as a sheet.
        auto it = site.item(address.toStdString(), "@import \"more.css\";\nb{background:url(/i/b.png?v=1)} /* <a href=p.html> */",
                            contentType.toStdString());
        site.storePage(*it);
        Sink sink;
        const TParseOutcome outcome = ParseFile(*it, it->Temp, it->FName, true, sink);
        // Only @import and url() give links; the tag inside the sheet's comment is ignored, and
        // every found link is flagged as an image.
        QCOMPARE(sink.urls(), (QStringList{"http://www.site.com/css/more.css", "http://www.site.com/i/b.png?v=1"}));
        for (const auto& found : sink.items) QVERIFY(found->IsImage);
        // The root-relative url gains ../ and its '?' becomes '@', while the relative @import
        // stays as written.
        QCOMPARE(readAll(it->FName), QByteArray("@import \"more.css\";\nb{background:url(../i/b.png@v=1)} /* <a href=p.html> */"));
        QVERIFY(outcome.Changed);  // the query: the server's copy stays
        QVERIFY(exists(it->FName + ".primary"));
    }

    // A page reached through a redirect writes a stub at the old name that points to the new one,
    // and hands the sink one notify-only note for it.
    void redirectStub() {
        Site site;
        auto it = site.item("http://www.site.com/new/page.html", "<p>moved here</p>");
        it->RedirectFrom = site.root() + "www.site.com/old.html";
        it->RedirectDepth = 1;
        site.storePage(*it);
        Sink sink;
        ParseFile(*it, it->Temp, it->FName, true, sink);
        QCOMPARE(sink.notes.size(), std::size_t(1));
        QVERIFY(sink.notes[0]->NotifyOnly);
        QCOMPARE(q(sink.notes[0]->FName), q(it->RedirectFrom));
        QVERIFY(readAll(it->RedirectFrom).contains("URL=../www.site.com/new/page.html\""));
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestParseFile)
#include "test_parse_file.moc"
