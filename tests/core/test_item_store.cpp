// Storing downloaded items: folders, the ".primary" copy rule, the
// description entry, the file copy, redirect stubs, and that no address can
// make the store write outside the download directory.
#include "store/descr_file.h"
#include "engine/queue/item_store.h"
#include "projects/folder.h"
#include "config/settings.h"
#include "support/test_support.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;
using quarrow::test::readAll;
using quarrow::test::writeAll;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

bool exists(const std::string& path) { return QFileInfo::exists(q(path)); }

// A download directory <tmp>/root/ holding one Project, and a transfer file.
class Store {
public:
    Store() {
        folder.Dir = root();
        project = static_cast<TDClass*>(folder.AddChild(std::make_unique<TDClass>()));
        project->ResetToDefaults();
        project->URL = "http://host/";
        temp = m_dir.path().toStdString() + "/htt0001.tmp";
        writeAll(temp, "BODY");
    }
    std::string base() const { return m_dir.path().toStdString(); }
    std::string root() const { return base() + "/root/"; }

    // An item prepared from address, with its transfer file.
    std::unique_ptr<TGetRec> item(const std::string& address, const std::string& contentType = "image/gif") {
        auto it = std::make_unique<TGetRec>();
        it->Project = project;
        it->URL = address;
        if (!it->PrepareUrl()) return nullptr;
        it->ContentType = contentType;
        it->Temp = temp;
        return it;
    }

    TDContainer folder;
    TDClass* project = nullptr;
    std::string temp;

private:
    QTemporaryDir m_dir;
};

std::string stubFor(const std::string& link) {
    return "<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=" + link +
           "\"><TITLE>302 File moved</TITLE></HEAD></HTML>";
}

}  // namespace

class TestItemStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetDefaultSettings(); }

    void store_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("javaClass");
        QTest::addColumn<bool>("enableJava");
        QTest::addColumn<bool>("page");    // ".primary" copy kept, page to translate
        QTest::addColumn<bool>("parser");  // goes to the parser, which writes FName
        QTest::newRow("html") << "http://host/a/b/c/p.html" << "text/html" << false << false << true << true;
        QTest::newRow("html with charset") << "http://host/p.html" << "text/html; charset=utf-8" << false << false << true << true;
        QTest::newRow("script") << "http://host/s.js" << "application/x-javascript" << false << false << true << true;
        QTest::newRow("no content type") << "http://host/x" << "" << false << false << true << true;
        QTest::newRow("image") << "http://host/i/a.gif" << "image/gif" << false << false << false << false;
        QTest::newRow("java class") << "http://host/A.class" << "application/octet-stream" << true << true << false << true;
        QTest::newRow("java class, java off") << "http://host/A.class" << "application/octet-stream" << true << false << false << false;
        QTest::newRow("flash") << "http://host/m.swf" << "application/x-shockwave-flash" << false << false << false << true;
        QTest::newRow("style sheet") << "http://host/s/site.css" << "text/css" << false << false << true << true;
        QTest::newRow("style sheet by its type") << "http://host/theme.php" << "text/css; charset=utf-8" << false << false
                                                 << true << true;
        QTest::newRow("style sheet by its name") << "http://host/s/SITE.CSS" << "text/plain" << false << false << true
                                                 << true;
        QTest::newRow("HTML answer under a sheet's name") << "http://host/x.css" << "text/html" << false << false << true
                                                          << true;
        QTest::newRow("plain text") << "http://host/notes.txt" << "text/plain" << false << false << false << false;
    }

    void store() {
        QFETCH(QString, address);
        QFETCH(QString, contentType);
        QFETCH(bool, javaClass);
        QFETCH(bool, enableJava);
        QFETCH(bool, page);
        QFETCH(bool, parser);
        Store st;
        st.project->EnableJava = enableJava;
        auto it = st.item(address.toStdString(), contentType.toStdString());
        QVERIFY(it);
        it->JavaClass = javaClass;
        const std::string primary = it->FName + ".primary";
        QVERIFY(!exists(it->Path));
        // A stale copy from an earlier run, when the folder exists.
        QDir().mkpath(q(it->Path));
        writeAll(primary, "OLD");

        bool toTranslate = !page;
        QCOMPARE(StoreDownloadedFile(*it, " Tue, 15 Nov 1994 08:12:31 GMT", toTranslate), parser);
        QCOMPARE(toTranslate, page);
        QCOMPARE(exists(primary), page);
        QCOMPARE(exists(it->FName), !parser);
        // The stored files outlive the transfer's temporary file.
        QVERIFY(QFile::remove(q(it->Temp)));
        if (page) QCOMPARE(readAll(primary), QByteArray("BODY"));
        if (!parser) QCOMPARE(readAll(it->FName), QByteArray("BODY"));

        TDescr3Rec entry;
        QVERIFY(ReadDescr(it->Path, it->RFile, entry));
        QCOMPARE(q(entry.Name), q(it->RFile));
        QCOMPARE(q(entry.ContentType), contentType);
        QCOMPARE(q(entry.LastModified), QString(" Tue, 15 Nov 1994 08:12:31 GMT"));
        QCOMPARE(int(entry.Unchanged), 0);
    }

    void storeCreatesFoldersAndCutsTexts() {
        Store st;
        const std::string longType = "text/plain; charset=iso-8859-1; format=flowed; delsp=yes";
        auto it = st.item("http://host/deep/er/still/file.txt", longType);
        QVERIFY(it);
        bool toTranslate = true;
        QVERIFY(!StoreDownloadedFile(*it, " Tue, 15 Nov 1994 08:12:31 GMT and more", toTranslate));
        QVERIFY(!toTranslate);
        QCOMPARE(readAll(st.root() + "host/deep/er/still/file.txt"), QByteArray("BODY"));
        TDescr3Rec entry;
        QVERIFY(ReadDescr(st.root() + "host/deep/er/still", "file.txt", entry));
        QCOMPARE(q(entry.ContentType), q(longType.substr(0, 39)));
        QCOMPARE(q(entry.LastModified), QString(" Tue, 15 Nov 1994 08:12:31 GMT"));
    }

    void redirectStub_data() {
        QTest::addColumn<QString>("oldAddress");
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<QString>("link");
        QTest::newRow("three folders deep") << "http://host/old/a/b.html" << "http://host/new/page.html"
                                            << "../../../host/new/page.html";
        QTest::newRow("target with a query") << "http://example.com/go" << "http://example.com/search?q=x&y=1"
                                             << "../example.com/search@q=x&y=1";
        QTest::newRow("other server, folder target") << "http://host/moved.html" << "http://other.org:8080/dir/"
                                                     << "../other.org+8080/dir/default.htm";
    }

    void redirectStub() {
        QFETCH(QString, oldAddress);
        QFETCH(QString, newAddress);
        QFETCH(QString, link);
        Store st;
        auto old = st.item(oldAddress.toStdString());
        auto it = st.item(newAddress.toStdString());
        QVERIFY(old && it);
        it->RedirectFrom = old->FName;
        it->RedirectDepth = old->Depth;

        std::vector<std::string> notified;
        auto note = WriteRedirectStub(*it, false, [&](TGetRec& done) {
            QVERIFY(done.Project == st.project);
            notified.push_back(done.FName);
        });
        QVERIFY(!note);
        QCOMPARE(notified.size(), std::size_t(1));
        QCOMPARE(q(notified[0]), q(old->FName));
        QCOMPARE(readAll(old->FName), QByteArray::fromStdString(stubFor(link.toStdString())));
        TDescr3Rec entry;
        QVERIFY(ReadDescr(old->Path, old->RFile, entry));
        QCOMPARE(q(entry.ContentType), QString("text/html"));
        QVERIFY(entry.LastModified.empty());
        // The link leads from the stub's folder to the new file.
        QCOMPARE(QFileInfo(q(old->Path) + "/" + link).absoluteFilePath(), QFileInfo(q(it->FName)).absoluteFilePath());
    }

    void redirectStubWaitingForParser() {
        Store st;
        auto old = st.item("http://host/old.html");
        auto it = st.item("http://host/new.html", "text/html");
        it->RedirectFrom = old->FName;
        it->RedirectDepth = old->Depth;
        int calls = 0;
        auto note = WriteRedirectStub(*it, true, [&](TGetRec&) { ++calls; });
        QVERIFY(note);
        QCOMPARE(calls, 0);
        QCOMPARE(q(note->FName), q(old->FName));
        QVERIFY(note->Project == st.project);
        QVERIFY(note->NotifyOnly);
        QVERIFY(exists(old->FName));
    }

    void redirectStubWithoutHandler() {
        Store st;
        auto old = st.item("http://host/old.html");
        auto it = st.item("http://host/new.html");
        it->RedirectFrom = old->FName;
        it->RedirectDepth = old->Depth;
        QVERIFY(!WriteRedirectStub(*it, true, nullptr));
        QCOMPARE(readAll(old->FName), QByteArray::fromStdString(stubFor("../host/new.html")));
    }

    // A redirect back to the same local name must not replace the stored
    // file by a page that forwards to itself.
    void redirectStubToItself() {
        Store st;
        auto it = st.item("http://host/page.html");
        bool toTranslate = false;
        StoreDownloadedFile(*it, "", toTranslate);
        it->RedirectFrom = it->FName;
        it->RedirectDepth = it->Depth;
        int calls = 0;
        QVERIFY(!WriteRedirectStub(*it, false, [&](TGetRec&) { ++calls; }));
        QCOMPARE(calls, 0);
        QCOMPARE(readAll(it->FName), QByteArray("BODY"));
    }

    void redirectStubNothingToDo_data() {
        QTest::addColumn<QString>("redirectFrom");  // relative to the temporary folder
        QTest::newRow("no old name") << "";
        QTest::newRow("old name outside the root") << "outside/x.html";
        QTest::newRow("old name climbing out") << "root/host/../../escaped.html";
    }

    void redirectStubNothingToDo() {
        QFETCH(QString, redirectFrom);
        Store st;
        auto it = st.item("http://host/new.html");
        if (!redirectFrom.isEmpty()) it->RedirectFrom = st.base() + "/" + redirectFrom.toStdString();
        int calls = 0;
        QVERIFY(!WriteRedirectStub(*it, false, [&](TGetRec&) { ++calls; }));
        QCOMPARE(calls, 0);
        QVERIFY(!exists(st.base() + "/outside"));
        QVERIFY(!exists(st.base() + "/escaped.html"));
        QVERIFY(!exists(st.root()));
    }

    // Addresses built to leave the download directory are refused, or mapped
    // inside it; storing and stubbing whatever is accepted writes nothing
    // outside.
    void nothingWrittenOutsideTheRoot() {
        const QList<QByteArray> addresses = {
            "http://../x",
            "http://..:80/etc/passwd",
            "http://user@../etc/passwd",
            "http://..",
            "http://host/?..\\..\\..\\x",
            "http://host/a?\\..\\..\\..\\escaped",
            "http://host/a/..",
            "http://host/a?b=\\.\\x",
            "http://host/../../../escaped",
            "http://host/a//..//..//..//escaped",
            "http://host\\..\\..\\escaped",
            "http://%2e%2e/%2e%2e/escaped",
            "ftp://../escaped",
            "ftp://..\\..\\escaped",
            "file://../../escaped",
            "file:///../../escaped",
            "file://c:/../../escaped",
            "file://..",
            QByteArray("http://host/a\0/../../b", 22),
            "http://host/" + QByteArray(300, 'a'),
            "http://host/a*b\"c<d>e|f",
        };
        Store st;
        int accepted = 0;
        for (const QByteArray& address : addresses) {
            auto it = st.item(address.toStdString());
            if (!it) continue;
            ++accepted;
            QVERIFY2(it->FName.compare(0, st.root().size(), st.root()) == 0, address.constData());
            bool toTranslate = false;
            StoreDownloadedFile(*it, "", toTranslate);
            it->RedirectFrom = it->FName + ".old";
            it->RedirectDepth = it->Depth;
            WriteRedirectStub(*it, false, nullptr);
        }
        QVERIFY(accepted > 0);
        QDirIterator walk(q(st.base()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = QFileInfo(walk.next()).canonicalFilePath();
            if (path == QFileInfo(q(st.temp)).canonicalFilePath()) continue;
            QVERIFY2(path.startsWith(QFileInfo(q(st.root())).canonicalFilePath() + "/") ||
                         path == QFileInfo(q(st.root())).canonicalFilePath(),
                     qPrintable(path));
        }
    }
};

QTEST_APPLESS_MAIN(TestItemStore)
#include "test_item_store.moc"
