// Edit > "Find in Stored Pages..." as a user drives it from the keyboard
// and the mouse: Ctrl+K, the words typed, Enter, Down into the list, Enter;
// the page opens in the browser pane through the local web server with the
// words marked, read back from the page itself. And the local web server's
// search page as the browser engine submits and follows it.
#include "gui/browser/browser_commands.h"
#include "gui/browser/browser_pane.h"
#include "gui/browser/found_words.h"
#include "gui/search/search_hit_delegate.h"
#include "gui/search/search_pages_dialog.h"
#include "gui/shell/main_form.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "search/search_writer.h"
#include "engine/queue/queue_manager.h"
#include "shell/program_session.h"
#include "support/cli_run.h"
#include "support/screenshot.h"
#include "support/servers.h"
#include "support/test_support.h"
#include "platform/percent_escapes.h"
#include "viewer/tree_gate.h"
#include "viewer/web_server.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace quarrow;

namespace {

const QByteArray kTidePage =
    "<html><head><title>Tide tables</title></head><body style=\"font-family:sans-serif\">"
    "<h1>Tide tables for Quarry Cove</h1><p>The lighthouse keeper writes the tide down twice a day. "
    "Lighthouse lamps are lit at dusk.</p><script>var lighthouse = 1;</script></body></html>";
const QByteArray kLampPage =
    "<html><head><title>Lamps &amp; lenses</title></head><body><p>Every lighthouse lens is cleaned at dawn.</p>"
    "</body></html>";

// One window over the folder "My Sites", whose Project 7 stored two pages,
// both in the data directory's index; the local web server runs.
struct Window {
    test::TempHome home;
    QTemporaryDir files;
    ProgramSession session;
    std::unique_ptr<gui::TMainForm> form;

    // logPages: that many more pages of the Project, each with "logbook" in it.
    explicit Window(int logPages = 0) {
        session.Start();
        const std::string dir = files.filePath("sites/").toStdString();
        QDir().mkpath(files.filePath("sites/example.com/notes"));
        test::writeAll(dir + "example.com/tides.htm", kTidePage);
        test::writeAll(dir + "example.com/notes/lamps & lenses.htm", kLampPage);
        {
            TSearchWriter writer(QString::fromStdString(session.dataDir()));
            writer.Add({"7", "http://example.com/tides.htm", dir + "example.com/tides.htm", "text/html"});
            writer.Add({"7", "http://example.com/notes/lamps%20&%20lenses.htm",
                        dir + "example.com/notes/lamps & lenses.htm", "text/html"});
            for (int i = 0; i < logPages; ++i) {
                const std::string name = "example.com/log" + std::to_string(i) + ".htm";
                test::writeAll(dir + name, "<html><title>Log " + QByteArray::number(i) + "</title><body>logbook</body></html>");
                writer.Add({"7", "http://" + name, dir + name, "text/html"});
            }
            writer.Flush();
        }
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = "My Sites";
        folder->Dir = dir;
        auto project = std::make_unique<TDClass>();
        project->IID = 7;
        project->Caption = "Cove notes";
        project->URL = "http://example.com/tides.htm";
        folder->AddChild(std::move(project));
        session.tree().Folders.push_back(std::move(folder));
        TWebServerOptions options;
        options.Port = 0;
        options.FallbackPort = 0;
        options.Gate = std::make_shared<TMainThreadTreeGate>(session.tree());
        StartWebServer(options);
        form = std::make_unique<gui::TMainForm>(session);
        form->resize(1100, 700);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    ~Window() {
        form.reset();
        StopWebServer();
    }

    QWebEngineView* view() const { return form->browserCommands()->pane()->view(); }
    bool pageLoaded(const QString& title) {
        return QTest::qWaitFor([&] { return form->browserCommands()->pane() && view()->title() == title; }, 60000);
    }
    // What script says of the page shown, once it says something.
    QString evaluate(const QString& script) {
        auto text = std::make_shared<QString>();
        const bool said = QTest::qWaitFor(
            [&] {
                auto done = std::make_shared<bool>(false);
                view()->page()->runJavaScript(script, [text, done](const QVariant& value) {
                    *text = value.toString();
                    *done = true;
                });
                return QTest::qWaitFor([&] { return *done; }, 10000) && !text->isEmpty();
            },
            30000);
        return said ? *text : QString("(the page said nothing)");
    }
    // The words the page shows marked, in page order, once the marks are there.
    QString markedWords() {
        return evaluate(QStringLiteral("Array.from(document.querySelectorAll('mark.%1')).map(m => m.textContent).join('|')")
                            .arg(gui::kFoundWordClass));
    }
};

// The window and the dialog beside it in one picture (the dialog is a
// window of its own), for the documentation.
void saveSideBySide(QWidget* window, QWidget* dialog, const char* name) {
    const QByteArray dir = qgetenv("QUARROW_SCREENSHOTS");
    if (dir.isEmpty()) return;
    const QPixmap left = window->grab(), right = dialog->grab();
    QPixmap both(left.width() + 12 + right.width(), qMax(left.height(), right.height()));
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width() + 12, 0, right);
    painter.end();
    both.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

}  // namespace

class TestSearchPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

    void findFromTheKeyboardAndOpenInThePane() {
        Window w;
        QAction* find = w.form->actions().miEFindPages;
        QCOMPARE(find->text(), QString("Find in &Stored Pages..."));
        QCOMPARE(find->shortcut(), QKeySequence("Ctrl+K"));
        QVERIFY(w.form->menuBar()->findChild<QMenu*>("miEdit")->actions().contains(find));

        QTest::keyClick(w.form.get(), Qt::Key_K, Qt::ControlModifier);
        gui::TSearchPagesDialog* dialog = w.form->pageSearch();
        QVERIFY(dialog && dialog->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->wordsField()));
        // Every control is named for a screen reader.
        for (QWidget* control : dialog->findChildren<QWidget*>())
            if (control->focusPolicy() != Qt::NoFocus && control->isVisibleTo(dialog))
                QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));

        QTest::keyClicks(QApplication::focusWidget(), "lighthouse");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QAbstractItemModel* results = dialog->resultList()->model();
        QCOMPARE(results->rowCount(), 2);
        QCOMPARE(dialog->statusLine()->text(), QString("2 pages found."));
        // Title, address, Project and snippet of each, the found word marked;
        // the script's "lighthouse" is not the page's text.
        QStringList titles;
        for (int row = 0; row < 2; ++row) {
            const QModelIndex hit = results->index(row, 0);
            titles << hit.data().toString();
            QCOMPARE(hit.data(gui::HitProjectRole).toString(), QString("Cove notes"));
            const QString snippet = hit.data(gui::HitSnippetRole).toString();
            QVERIFY2(snippet.contains("<mark>lighthouse</mark>"), qPrintable(snippet));
            QVERIFY2(!snippet.contains("var "), qPrintable(snippet));
            // What a screen reader says of the row: all that it shows.
            const QString spoken = hit.data(Qt::AccessibleTextRole).toString();
            QVERIFY2(spoken.startsWith(hit.data().toString() + ", " + hit.data(gui::HitAddressRole).toString() +
                                       ", Project Cove notes, ") && spoken.contains("lighthouse"),
                     qPrintable(spoken));
        }
        titles.sort();
        QCOMPARE(titles, QStringList({"Lamps & lenses", "Tide tables"}));
        const int tideRow = results->index(0, 0).data().toString() == "Tide tables" ? 0 : 1;
        QCOMPARE(results->index(tideRow, 0).data(gui::HitAddressRole).toString(),
                 QString("http://example.com/tides.htm"));
        test::saveScreenshot(dialog, "search-pages-dialog");

        // Down goes into the list; Enter there opens the page in the pane, through the server.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->resultList()));
        QCOMPARE(dialog->resultList()->currentIndex().row(), 0);
        if (tideRow == 1) QTest::keyClick(dialog->resultList(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(w.pageLoaded("Tide tables"), qPrintable(w.view()->title()));
        QCOMPARE(w.view()->url().toString(QUrl::FullyEncoded),
                 QString::fromStdString(ServerAddress("My%20Sites/example.com/tides.htm")));
        // Every "lighthouse" of the text, in any letter case, and none in the script.
        QCOMPARE(w.markedWords(), QString("lighthouse|Lighthouse"));
        QVERIFY(dialog->isVisible());
        test::saveScreenshot(w.form.get(), "search-pages-found");
        saveSideBySide(w.form.get(), dialog, "search-pages");

        // A double-click opens the other page, its name's blanks and "&" intact.
        QListView* list = dialog->resultList();
        const QModelIndex lamps = results->index(1 - tideRow, 0);
        // (QTest's double-click is the second click only: the first comes before it.)
        const QPoint at = list->visualRect(lamps).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(w.view()->title() == "Tide tables");  // one click only selects
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QVERIFY2(w.pageLoaded("Lamps & lenses"), qPrintable(w.view()->title()));
        QCOMPARE(w.view()->url().toString(QUrl::FullyEncoded),
                 QString::fromStdString(ServerAddress("My%20Sites/example.com/notes/lamps%20&%20lenses.htm")));
        QCOMPARE(w.markedWords(), QString("lighthouse"));
    }

    // 50 pages at a time: More Results adds the rest below and takes the
    // keyboard to the first of them.
    void moreResults() {
        Window w(57);
        w.form->actions().miEFindPages->trigger();
        gui::TSearchPagesDialog* dialog = w.form->pageSearch();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog));
        dialog->wordsField()->setText("logbook");
        QTest::keyClick(dialog->wordsField(), Qt::Key_Return);
        QListView* list = dialog->resultList();
        QCOMPARE(list->model()->rowCount(), 50);
        QCOMPARE(dialog->statusLine()->text(), QString("The best 50 pages are shown; More Results adds the next ones."));
        auto* more = dialog->findChild<QPushButton*>("btnSearchMore");
        QVERIFY(more->isEnabled());
        more->click();
        QCOMPARE(list->model()->rowCount(), 57);
        QCOMPARE(dialog->statusLine()->text(), QString("57 pages found."));
        QVERIFY(!more->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(list->currentIndex().row(), 50);
        QStringList titles;
        for (int row = 0; row < 57; ++row) titles << list->model()->index(row, 0).data().toString();
        titles.removeDuplicates();
        QCOMPARE(titles.size(), 57);
    }

    // The whole way a user goes: a site copied from nginx with the address
    // bar is in the index as its pages are stored, and the page found opens
    // from its new Project's folder through the local web server.
    void aSiteCopiedInTheWindowIsFound() {
        test::TempHome home;
        QTemporaryDir download;
        test::NginxServer nginx;
        nginx.writeFile("index.html", "<html><head><title>Harbour office</title></head><body>"
                                      "<a href=\"moorings.html\">Moorings</a></body></html>");
        nginx.writeFile("moorings.html", "<html><head><title>Moorings &amp; fees</title></head>"
                                         "<body><p>A mooring buoy costs nine crowns a night.</p></body></html>");
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        QVERIFY(test::writeSettings(home.path(), download.path()));
        ProgramSession session;
        session.Start();
        TWebServerOptions options;
        options.Port = 0;
        options.FallbackPort = 0;
        options.Gate = std::make_shared<TMainThreadTreeGate>(session.tree());
        StartWebServer(options);
        const auto stopServer = qScopeGuard([] { StopWebServer(); });
        gui::TMainForm form(session);
        form.resize(1100, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* address = form.findChild<QLineEdit*>("edtAddress");
        address->selectAll();
        QTest::keyClicks(address, nginx.url("/index.html"));
        QTest::keyClick(address, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle(), 60000);
        form.engine().FlushIndex();

        QTest::keyClick(&form, Qt::Key_K, Qt::ControlModifier);
        gui::TSearchPagesDialog* dialog = form.pageSearch();
        QVERIFY(dialog);
        dialog->wordsField()->setText("buoy");
        QTest::keyClick(dialog->wordsField(), Qt::Key_Return);
        QListView* list = dialog->resultList();
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QString("Moorings & fees"));
        const TDClass* project = nullptr;
        for (const auto& folder : session.tree().Folders)
            if (!project) project = folder->FindProject(dialog->hits().front().ProjectIID.toInt());
        QVERIFY(project && project->FolderNode);
        QCOMPARE(list->model()->index(0, 0).data(gui::HitProjectRole).toString(), QString::fromStdString(project->Caption));
        QTest::keyClick(dialog->wordsField(), Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QWebEngineView* view = form.browserCommands()->pane()->view();
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QString("Moorings & fees"), 60000);
        const std::string folder = EncodePathSegment(project->FolderNode->Caption);
        QCOMPARE(view->url().toString(QUrl::FullyEncoded),
                 QString::fromStdString(ServerAddress(folder + "/127.0.0.1+" + std::to_string(nginx.port()) +
                                                      "/moorings.html")));
    }

    // Phrases and prefixes find their pages; a query without a word and
    // words found nowhere say so in the status line.
    void queriesAndWhatTheStatusLineSays() {
        Window w;
        w.form->actions().miEFindPages->trigger();
        gui::TSearchPagesDialog* dialog = w.form->pageSearch();
        const auto search = [&](const QString& words) {
            dialog->wordsField()->setText(words);
            QTest::keyClick(dialog->wordsField(), Qt::Key_Return);
            return dialog->resultList()->model()->rowCount();
        };
        QCOMPARE(search("\"keeper writes\""), 1);
        QCOMPARE(search("\"writes keeper\""), 0);
        QCOMPARE(dialog->statusLine()->text(), QString("No stored page holds these words."));
        QCOMPARE(search("dusk"), 1);
        QCOMPARE(dialog->statusLine()->text(), QString("One page found."));
        QCOMPARE(search("***"), 0);
        QCOMPARE(dialog->statusLine()->text(), QString("Type a word to search for."));
        // The Tide tables page found by a prefix marks the word the prefix begins.
        QCOMPARE(search("lamp*"), 2);
        QListView* list = dialog->resultList();
        list->setFocus();
        for (int row = 0; row < 2; ++row)
            if (list->model()->index(row, 0).data().toString() == "Tide tables")
                list->setCurrentIndex(list->model()->index(row, 0));
        dialog->findChild<QPushButton*>("btnSearchOpen")->click();
        QVERIFY2(w.pageLoaded("Tide tables"), qPrintable(w.view()->title()));
        QCOMPARE(w.markedWords(), QString("lamps"));

        // A stored file gone since it was indexed: the pane says so.
        QVERIFY(QFile::remove(w.files.filePath("sites/example.com/notes/lamps & lenses.htm")));
        QCOMPARE(search("lens"), 1);
        list->setCurrentIndex(list->model()->index(0, 0));
        dialog->findChild<QPushButton*>("btnSearchOpen")->click();
        auto* notice = w.form->browserCommands()->pane()->findChild<QLabel*>("lblBrowserHint");
        QVERIFY(notice->isVisible());
        QVERIFY2(notice->text().startsWith("The stored copy of http://example.com/notes/lamps%20&%20lenses.htm is no "
                                           "longer there: "),
                 qPrintable(notice->text()));
    }

    // The local web server's search as the browser engine uses it: the
    // field of the Project list sends the words (a phrase, a non-ASCII
    // letter), the results page lists the page, and its link opens it.
    void theServersSearchPageInThePane() {
        Window w;
        gui::TBrowserPane* pane = w.form->browserCommands()->ShowPane();
        pane->tbWBHomeClick();
        QVERIFY(w.pageLoaded("Mirevon Quarrow 1.1"));
        QCOMPARE(w.evaluate("document.getElementById('search') ? 'field' : 'none'"), QString("field"));
        const auto submit = [&](const QString& words) {
            w.view()->page()->runJavaScript("document.getElementById('search').value = " + words +
                                            "; document.getElementById('search').form.submit();");
        };
        // "Covè" finds "Cove" (the index folds accents) only when the server read the words as UTF-8.
        submit("'\"keeper writes\" Cov\\u00e8'");
        QTRY_VERIFY_WITH_TIMEOUT(w.view()->url().query().startsWith("search="), 60000);
        QCOMPARE(w.view()->url().toString(QUrl::FullyEncoded),
                 QString::fromStdString(ServerAddress("?search=%22keeper+writes%22+Cov%C3%A8")));
        QCOMPARE(w.evaluate("document.querySelectorAll('li.Hit').length + ''"), QString("1"));
        // The snippet (of the text or the heading, as the index picks it) marks found words only.
        const QStringList marks =
            w.evaluate("Array.from(document.querySelectorAll('li.Hit mark')).map(m => m.textContent).join('|')")
                .split('|');
        for (const QString& mark : marks)  // a phrase may be marked whole
            for (const QString& word : mark.split(' '))
                QVERIFY2(QStringList({"keeper", "writes", "Cove"}).contains(word), qPrintable(mark));
        test::saveScreenshot(w.form.get(), "search-pages-server");
        w.view()->page()->runJavaScript("document.querySelector('a.Title').click();");
        QVERIFY2(w.pageLoaded("Tide tables"), qPrintable(w.view()->title()));
        QCOMPARE(w.view()->url().toString(QUrl::FullyEncoded),
                 QString::fromStdString(ServerAddress("My%20Sites/example.com/tides.htm")));
    }
};

QTEST_MAIN(TestSearchPages)
#include "test_search_pages.moc"
