// The main window on the offscreen platform: it shows the tree read at start
// and saves settings, window bounds and the database when it closes.
#include "gui/shell/main_form.h"
#include "shell/program_session.h"
#include "support/test_support.h"

#include <QTreeWidget>
#include <QtTest>

using namespace quarrow;

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void showsTreeAndSavesOnClose() {
        test::TempHome home;
        {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            QCOMPARE(form.windowTitle(), QString("Mirevon Quarrow 1.1 Beta 2"));
            auto* tree = form.findChild<QTreeWidget*>("PrTree");
            QVERIFY(tree);
            QCOMPARE(tree->topLevelItemCount(), 1);
            QCOMPARE(tree->topLevelItem(0)->text(0), QString("Default"));
            form.resize(700, 500);
            QVERIFY(form.close());
        }
        QVERIFY(QFile::exists(QString::fromStdString(home.file("Kelvane.dat"))));
        QVERIFY(QFile::exists(QString::fromStdString(home.file("Template.dat"))));
        const QByteArray reg = test::readAll(home.file("registry.reg"));
        QVERIFY(reg.contains("\"Width\"=dword:000002bc"));
        QVERIFY(reg.contains("\"LastRunPos\"="));

        // The next start reads the same tree back.
        ProgramSession again;
        again.Start();
        QCOMPARE(again.tree().NodeCount(), 1);
        QCOMPARE(again.window().Width, 700);
    }
};

QTEST_MAIN(TestMainForm)
#include "test_main_form.moc"
