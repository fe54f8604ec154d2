// Picking filter keywords from the stored files: after a real download (a
// page from nginx linking to a file on an FTP server), the "..." buttons of
// the server, directory and file-name pages of the Project's properties
// open "Add Keyword" on the Project's site map; OK follows the kind of node
// the page asks for, and the picked node's text lands in the keyword field.
#include "engine/queue/queue_manager.h"
#include "engine/urls/keyword_list.h"
#include "engine/urls/url_filter.h"
#include "gui/dialogs/add_keyword_dialog.h"
#include "gui/dialogs/check_list_editor.h"
#include "gui/dialogs/project_properties_dialog.h"
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_form.h"
#include "gui/sitemap/dir_tree.h"
#include "projects/project.h"
#include "shell/program_session.h"
#include "support/cli_run.h"
#include "support/screenshot.h"
#include "support/servers.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace quarrow;

namespace {

// Runs act with the modal dialog of type T once it is open, from inside its
// own event loop (exec() returns only when the dialog closes). The watch
// ends when it has acted; deleting it ends it before.
template <class T>
QPointer<QTimer> whenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !dialog->windowHandle() || !dialog->windowHandle()->isExposed()) return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
    return timer;
}

// The node reached from the top node through these captions.
QModelIndex nodeAt(QAbstractItemModel* model, const QStringList& path) {
    QModelIndex index = model->index(0, 0);
    for (const QString& caption : path) {
        QModelIndex next;
        for (int row = 0; row < model->rowCount(index) && !next.isValid(); ++row)
            if (model->index(row, 0, index).data().toString() == caption) next = model->index(row, 0, index);
        if (!next.isValid()) return {};
        index = next;
    }
    return index;
}

void clickNode(QTreeView* tree, const QModelIndex& index) {
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree->expand(up);
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

// Shows a filter page of the properties dialog by clicking its category,
// and chooses its custom configuration, which offers the keywords.
void showPage(gui::TdlgProp* dialog, int node) {
    QTreeWidget* tree = dialog->tree();
    QTreeWidgetItem* item = dialog->Node(node);
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) tree->expandItem(up);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QCOMPARE(dialog->CurrentIndex(), node);
    for (QRadioButton* choice : dialog->currentPage()->findChildren<QRadioButton*>())
        if (choice->text().startsWith("Custom"))  // on its circle: the row is wider than the button
            QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
}

const char* kButtons[3] = {"btnLSrvs", "btnLPath", "btnLFile"};
const char* kFields[3] = {"edtLSrvs", "edtLPath", "edtLFile"};
const int kPages[3] = {gui::pnServer, gui::pnDirectory, gui::pnFilename};

}  // namespace

class TestAddKeyword : public QObject {
    Q_OBJECT
private slots:
    // One download serves every case: index.html and sub/b.html from nginx,
    // pub/readme.txt from the FTP server the page links to.
    void initTestCase() {
        m_ftp.setAnonymous(true);
        QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
        QVERIFY2(m_ftp.start(), qPrintable(m_ftp.errorString()));
        QVERIFY(m_nginx.writeFile("index.html", "<html><body><a href=\"sub/b.html\">B</a> <a href=\"" +
                                                    m_ftp.url("/pub/readme.txt").toUtf8() + "\">R</a></body></html>"));
        QVERIFY(m_nginx.writeFile("sub/b.html", "<html><body>B</body></html>"));
        QVERIFY(m_ftp.writeFile("pub/readme.txt", "read me"));
        QVERIFY(test::writeSettings(m_home.path(), m_download.path()));
        m_http = "127.0.0.1+" + QString::number(m_nginx.port());
        m_ftpNode = "ftp://127.0.0.1+" + QString::number(m_ftp.port());

        // The session reads the settings just written.
        m_session = std::make_unique<ProgramSession>();
        m_session->Start();
        m_form = std::make_unique<gui::TMainForm>(*m_session);
        m_form->resize(900, 640);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        auto* field = m_form->findChild<QLineEdit*>("edtAddress");
        field->selectAll();
        QTest::keyClicks(field, m_nginx.url("/index.html"));
        auto* level = m_form->findChild<QSpinBox*>("edtLevel");
        level->selectAll();
        QTest::keyClicks(level, "2");
        // The FTP server is another server: the copy is widened to all of them.
        auto* servers = m_form->findChild<QComboBox*>("cbServers");
        QVERIFY(servers);
        servers->setFocus();
        QTest::keyClick(servers, Qt::Key_End);
        QCOMPARE(servers->currentText(), QString("All servers"));
        QTest::mouseClick(m_form->findChild<QPushButton*>("btnCreate"), Qt::LeftButton);
        const QString stored = m_download.path() + "/";
        QTRY_VERIFY_WITH_TIMEOUT(m_form->engine().Idle() && QFile::exists(stored + m_http + "/sub/b.html") &&
                                     QFile::exists(stored + "ftp@127.0.0.1+" + QString::number(m_ftp.port()) +
                                                   "/pub/readme.txt"),
                                 60000);
        m_project = dynamic_cast<TDClass*>(m_form->findChild<gui::ProjectTreeView*>("PrTree")->CurrentNode());
        QVERIFY(m_project);
    }

    void cleanupTestCase() {
        if (!m_form) return;
        m_form->SetCloseIdleLimit(0);
        m_form.reset();
    }

    // The "..." button of each page, a node picked in "Add Keyword": OK's
    // state, and what the keyword field shows after the dialog.
    void pickKeyword_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("path");  // captions below the top node; "%http" and "%ftp" the servers
        QTest::addColumn<QString>("keyword");   // empty: OK stays disabled
        // A server keyword is the host and port the server filter tests, whatever the caption.
        QTest::newRow("server: http") << 0 << QStringList{"%http"} << "%hostHttp";
        QTest::newRow("server: ftp without ://") << 0 << QStringList{"%ftp"} << "%hostFtp";
        QTest::newRow("server: top node") << 0 << QStringList{} << "";
        QTest::newRow("server: folder") << 0 << QStringList{"%http", "sub"} << "";
        QTest::newRow("server: file") << 0 << QStringList{"%http", "index.html"} << "";
        QTest::newRow("directory: folder") << 1 << QStringList{"%ftp", "pub"} << "pub";
        QTest::newRow("directory: server") << 1 << QStringList{"%http"} << "";
        QTest::newRow("directory: file") << 1 << QStringList{"%http", "sub", "b.html"} << "";
        QTest::newRow("file: in a folder") << 2 << QStringList{"%http", "sub", "b.html"} << "b.html";
        QTest::newRow("file: ftp") << 2 << QStringList{"%ftp", "pub", "readme.txt"} << "readme.txt";
        QTest::newRow("file: folder") << 2 << QStringList{"%http", "sub"} << "";
        QTest::newRow("file: server") << 2 << QStringList{"%ftp"} << "";
    }
    void pickKeyword() {
        QFETCH(int, page);
        QFETCH(QStringList, path);
        QFETCH(QString, keyword);
        path.replaceInStrings("%http", m_http).replaceInStrings("%ftp", m_ftpNode);
        keyword.replace("%hostHttp", "127.0.0.1:" + QString::number(m_nginx.port()))
            .replace("%hostFtp", "127.0.0.1:" + QString::number(m_ftp.port()))
            .replace("%http", m_http)
            .replace("%ftp", m_ftpNode);

        bool okEnabled = true, gaugeHidden = false, done = false;
        QString fieldText, focused;
        whenModal<gui::TdlgProp>([&](gui::TdlgProp* props) {
            showPage(props, kPages[page]);
            auto* field = props->findChild<QLineEdit*>(kFields[page]);
            field->setText("typed");
            whenModal<gui::TdlgAddR>([&](gui::TdlgAddR* picker) {
                QCOMPARE(picker->windowTitle(), QString("Add Keyword"));
                gui::TDirTree* tree = picker->DTree();
                QCOMPARE(tree->objectName(), QString("DTree"));
                const QModelIndex node = nodeAt(tree->model(), path);
                QVERIFY(node.isValid());
                clickNode(tree, node);
                QCOMPARE(tree->currentIndex(), node);
                okEnabled = picker->OkButton()->isEnabled();
                if (page == 2 && okEnabled) test::saveScreenshot(picker, "add-keyword");
                QTest::mouseClick(okEnabled ? picker->OkButton() : picker->findChild<QPushButton*>("btnCancel"),
                                  Qt::LeftButton);
            });
            QTest::mouseClick(props->findChild<QPushButton*>(kButtons[page]), Qt::LeftButton);
            gaugeHidden = props->findChild<QProgressBar*>("prStatus")->isHidden();
            fieldText = field->text();
            if (page == 1 && okEnabled) test::saveScreenshot(props, "add-keyword-properties");
            // The dialog's focus child: the one that has the focus once the dialog is active again.
            if (QWidget* now = props->focusWidget()) focused = now->objectName();
            props->reject();
            done = true;
        });
        m_form->actions().miFProperties->trigger();
        QVERIFY(done);
        QCOMPARE(okEnabled, !keyword.isEmpty());
        QCOMPARE(fieldText, keyword.isEmpty() ? QString("typed") : keyword);
        QCOMPARE(focused, QString(kFields[page]));
        QVERIFY(gaugeHidden);
        if (page == 0 && okEnabled) {
            // The picked server lets its own addresses through the server filter.
            const QString address = path.front() == m_ftpNode ? m_ftp.url("/pub/readme.txt") : m_nginx.url("/index.html");
            QVERIFY(KeywordMatch(fieldText.toStdString(), SplitUrl(address.toStdString()).Host));
        }
    }

    // The tree stays filled for further picks while the properties are open
    // and is emptied when they close.
    void pickerKeptWhileOpen() {
        int picks = 0;
        gui::TdlgAddR* kept = nullptr;
        bool activeAfterClose = true;
        whenModal<gui::TdlgProp>([&](gui::TdlgProp* props) {
            showPage(props, gui::pnDirectory);
            for (int round = 0; round < 2; ++round) {
                whenModal<gui::TdlgAddR>([&](gui::TdlgAddR* picker) {
                    QVERIFY(picker->DTree()->Active());
                    ++picks;
                    picker->reject();
                });
                QTest::mouseClick(props->findChild<QPushButton*>("btnLPath"), Qt::LeftButton);
                if (round == 0) kept = props->addKeywordDialog();
            }
            QCOMPARE(props->addKeywordDialog(), kept);
            props->reject();
            activeAfterClose = kept->DTree()->Active();
        });
        m_form->actions().miFProperties->trigger();
        QCOMPARE(picks, 2);
        QVERIFY(!activeAfterClose);
    }

    // Properties opened for a Project that is not the selected one (as the
    // schedule manager opens them): "..." does nothing.
    void otherProjectSelectedPicksNothing() {
        gui::ProjectCommands* commands = m_form->projectCommands();
        TDClass other;
        other.Assign(*m_project);
        other.IID = m_project->IID + 1000;
        bool opened = false, done = false;
        QString fieldText;
        whenModal<gui::TdlgProp>([&](gui::TdlgProp* props) {
            showPage(props, gui::pnFilename);
            // A picker that opened would be closed at once and noted.
            QPointer<QTimer> watch = whenModal<gui::TdlgAddR>([&](gui::TdlgAddR* picker) {
                opened = true;
                picker->reject();
            });
            QTest::mouseClick(props->findChild<QPushButton*>("btnLFile"), Qt::LeftButton);
            delete watch.data();
            fieldText = props->findChild<QLineEdit*>("edtLFile")->text();
            opened = opened || props->addKeywordDialog();
            props->reject();
            done = true;
        });
        QVERIFY(!commands->EditProject(other, true));
        QVERIFY(done);
        QVERIFY(!opened);
        QCOMPARE(fieldText, QString());
    }

private:
    test::TempHome m_home;
    QTemporaryDir m_download;
    test::NginxServer m_nginx;
    test::FtpServer m_ftp;
    QString m_http, m_ftpNode;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<gui::TMainForm> m_form;
    TDClass* m_project = nullptr;
};

QTEST_MAIN(TestAddKeyword)
#include "test_add_keyword.moc"
