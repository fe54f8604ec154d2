// The tips window as a user meets it: stepping through the tips, a tip on
// two lines, and the check box that ShowOnStart sets and keeps, from the
// Help menu and after start-up.
#include "support/screenshot.h"
#include "support/test_support.h"

#include "gui/shell/main_actions.h"
#include "gui/shell/main_form.h"
#include "gui/tips/tip_form.h"
#include "shell/program_session.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

using namespace quarrow;

namespace {

QLabel* TipLabel(QWidget* tips) { return tips->findChild<QLabel*>("Label3"); }
QListWidget* Box(QWidget* tips) { return tips->findChild<QListWidget*>("Box"); }

// Presses "Next Tip" until the tip at index is shown.
void StepTo(gui::TTipForm& tips, int index) {
    auto* next = tips.findChild<QPushButton*>("Button2");
    QVERIFY(next);
    for (int i = 0; i <= Box(&tips)->count() && tips.TipIndex() != index; ++i) QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(tips.TipIndex(), index);
}

}  // namespace

class TestTipForm : public QObject {
    Q_OBJECT
private slots:
    // No tip sends the user to something this window does not have.
    void tipsNameOnlyWhatThisWindowHas_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("another program's browser") << "Internet Explorer";
        QTest::newRow("its short name") << "MSIE";
        QTest::newRow("a defaults menu") << "File | Defaults";
        QTest::newRow("a lightning button") << "lightning";
        QTest::newRow("a help file") << "Help File";
        QTest::newRow("a page called File Types") << "| File Types";
        QTest::newRow("printing from the pane") << "Print";
    }
    void tipsNameOnlyWhatThisWindowHas() {
        QFETCH(QString, word);
        gui::TTipForm tips;
        QListWidget* box = Box(&tips);
        QCOMPARE(box->count(), 22);
        for (int i = 0; i < box->count(); ++i)
            QVERIFY2(!box->item(i)->text().contains(word, Qt::CaseInsensitive), qPrintable(box->item(i)->text()));
    }

    // The window's captions and its tips; "Next Tip" on the last tip shows the first.
    void nextTipWrapsToTheFirst() {
        gui::TTipForm tips;
        tips.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tips));
        QCOMPARE(tips.objectName(), QString("TipForm"));
        QCOMPARE(tips.windowTitle(), QString("Tip of the Day"));
        QCOMPARE(tips.findChild<QLabel*>("Label2")->text(), QString("Did you know..."));
        QCOMPARE(tips.findChild<QCheckBox*>("cbShowOnStart")->text(), QString("Show tips at startup"));
        QCOMPARE(tips.findChild<QPushButton*>("Button2")->text(), QString("Next Tip"));
        auto* close = tips.findChild<QPushButton*>("Button1");
        QCOMPARE(close->text(), QString("Close"));
        QVERIFY(close->isDefault());
        for (const char* name : {"Panel1", "Panel2", "Panel3", "Image1"}) QVERIFY2(tips.findChild<QWidget*>(name), name);
        QVERIFY(!tips.findChild<QLabel*>("Image1")->pixmap().isNull());

        QListWidget* box = Box(&tips);
        QCOMPARE(box->count(), 22);
        QVERIFY(!box->isVisible());
        QVERIFY(box->item(8)->text().startsWith("Use command line parameters to integrate Quarrow with"));
        for (int i = 0; i < box->count(); ++i) QVERIFY2(!box->item(i)->text().contains("QW"), qPrintable(box->item(i)->text()));
        // A random first tip is one of them.
        QCOMPARE(TipLabel(&tips)->text(), box->item(tips.TipIndex())->text());

        StepTo(tips, 21);
        QCOMPARE(TipLabel(&tips)->text(), box->item(21)->text());
        test::saveScreenshot(&tips, "tip_form");
        QTest::mouseClick(tips.findChild<QPushButton*>("Button2"), Qt::LeftButton);
        QCOMPARE(tips.TipIndex(), 0);
        QCOMPARE(TipLabel(&tips)->text(), box->item(0)->text());

        // Every tip fits the place the window keeps for it.
        const QSize size = tips.size();
        for (int i = 0; i < box->count(); ++i) {
            QLabel* label = TipLabel(&tips);
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->text()));
            QTest::mouseClick(tips.findChild<QPushButton*>("Button2"), Qt::LeftButton);
        }
        QCOMPARE(tips.size(), size);
    }

    // "||" in a tip is a line break: the tip is shown on two lines.
    void doubleBarBreaksTheLine() {
        gui::TTipForm tips;
        Box(&tips)->addItem("First line of the tip.||Second line of the tip.");
        tips.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tips));
        StepTo(tips, 22);
        QLabel* label = TipLabel(&tips);
        QCOMPARE(label->text(), QString("First line of the tip.\nSecond line of the tip."));
        // Each half is far shorter than the width: only the break makes two lines.
        const QFontMetrics metrics(label->font());
        QVERIFY(metrics.horizontalAdvance("First line of the tip.Second line of the tip.") < label->width());
        QVERIFY(label->heightForWidth(label->width()) >= 2 * metrics.lineSpacing());
    }

    // With ShowOnStart off the window still opens from Help > Show Tips with
    // the box clear; ticking it turns ShowOnStart on, and it is saved. A
    // second Show Tips while it is open opens no other one.
    void helpMenuOpensTipsWithShowOnStartOff() {
        test::TempHome home;
        {
            ProgramSession session;
            session.Start();
            session.window().ShowOnStart = false;
            gui::TMainForm form(session);
            form.SetStartupTips(true);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto* help = form.menuBar()->findChild<QMenu*>("miHelp");
            QVERIFY(help && help->actions().contains(form.actions().miHTips));
            QCOMPARE(form.actions().miHTips->text(), QString("&Show Tips..."));
            QVERIFY(form.actions().miHTips->isEnabled());
            form.actions().miHTips->trigger();
            gui::TTipForm* tips = form.tipsWindow();
            QVERIFY(tips);
            QVERIFY(QTest::qWaitForWindowExposed(tips));
            QVERIFY(tips->isModal());
            auto* box = tips->cbShowOnStart();
            QVERIFY(!box->isChecked());
            form.actions().miHTips->trigger();
            QCOMPARE(form.findChildren<gui::TTipForm*>().size(), 1);
            QCOMPARE(form.tipsWindow(), tips);

            QTest::mouseClick(box, Qt::LeftButton);
            QVERIFY(box->isChecked());
            QVERIFY(!session.window().ShowOnStart);  // kept until the window closes
            QTest::mouseClick(tips->findChild<QPushButton*>("Button1"), Qt::LeftButton);
            QTRY_VERIFY(!form.tipsWindow());
            QVERIFY(session.window().ShowOnStart);
            QVERIFY(form.SaveChanges());
        }
        ProgramSession again;
        again.Start();
        QVERIFY(again.window().ShowOnStart);
    }

    // After start-up the window opens by itself while ShowOnStart is on, on
    // the tick that first shows the main window; clearing its box and
    // pressing Escape turns ShowOnStart off. With ShowOnStart off that tick opens nothing.
    void startUpOpensTipsWhenShowOnStartIsOn_data() {
        QTest::addColumn<bool>("showOnStart");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void startUpOpensTipsWhenShowOnStartIsOn() {
        QFETCH(bool, showOnStart);
        test::TempHome home;
        ProgramSession session;
        session.Start();
        session.window().ShowOnStart = showOnStart;
        gui::TMainForm form(session);
        form.SetStartupTips(true);
        // Shown and hidden again before the first tick: that tick shows the
        // window, and opens the tips in the same step.
        form.show();
        form.hide();
        QTRY_VERIFY(form.isVisible());
        if (!showOnStart) {
            QVERIFY(!form.tipsWindow());
            return;
        }
        gui::TTipForm* tips = form.tipsWindow();
        QVERIFY(tips);
        QVERIFY(QTest::qWaitForWindowExposed(tips));
        QVERIFY(tips->cbShowOnStart()->isChecked());
        test::saveScreenshot(tips, "tip_form_at_start");
        QTest::mouseClick(tips->cbShowOnStart(), Qt::LeftButton);
        QTest::keyClick(tips, Qt::Key_Escape);
        QTRY_VERIFY(!form.tipsWindow());
        QVERIFY(!session.window().ShowOnStart);
    }
};

QTEST_MAIN(TestTipForm)
#include "test_tip_form.moc"
