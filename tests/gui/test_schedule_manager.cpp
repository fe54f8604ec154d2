// The schedule manager driven with the mouse as a user drives it: markers
// dragged along each scale and out of it, a Project dragged in from the
// Projects tab, the scales switched, the name and time of the marker under
// the pointer, a double-click opening the properties, and the View switch.
// Every change is checked in the saved database too.
#include "support/project_tree_window.h"
#include "support/screenshot.h"

#include "gui/dialogs/project_properties_dialog.h"
#include "gui/schedule/schedule_paint.h"
#include "gui/schedule/wnd_sched_man.h"
#include "gui/shell/main_actions.h"
#include "projects/project.h"
#include "schedule/schedule_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>

using namespace quarrow;
using gui::ScaleKind;
using gui::SchedulePaint;
using gui::TwndSchedMan;

namespace {

struct Scheduled {
    const char* Caption;
    int When, Hour, Minute, Weekday, Day, Month;
};

// Projects of every kind of schedule, one unscheduled and one "every".
const Scheduled kProjects[] = {
    {"Morning", kWhenDaily, 3, 15, 0, 0, 0},     {"Evening", kWhenDaily, 20, 45, 0, 0, 0},
    {"Weekly", kWhenWeekly, 9, 30, 0, 0, 0},      {"Monthly", kWhenMonthly, 6, 5, 0, 14, 0},
    {"Yearly", kWhenYearly, 7, 10, 0, 24, 11},    {"Plain", kWhenManually, 0, 0, 0, 0, 0},
    {"Every", kWhenInterval, 1, 0, 0, 0, 0},
};

void WriteScheduledProjects() {
    std::vector<test::ProjectSpec> specs;
    for (const Scheduled& s : kProjects) specs.push_back({"Sites", s.Caption});
    QVERIFY(!test::WriteProjectTree(specs).isEmpty());
    ProgramSession session;
    session.Start();
    for (const Scheduled& s : kProjects) {
        session.tree().Folders.front()->ForEachNode([&](TDVClass& node) {
            auto* p = dynamic_cast<TDClass*>(&node);
            if (!p || p->Caption != s.Caption) return;
            p->When = s.When;
            p->Hour = s.Hour;
            p->Minute = s.Minute;
            p->Weekday = s.Weekday;
            p->Day = s.Day;
            p->Month = s.Month;
        });
    }
    QVERIFY(session.SaveChanges());
}

// A Project as the database on disk holds it.
std::unique_ptr<TDClass> SavedProject(const QString& caption) {
    ProgramSession session;
    session.Start(SessionAccess::ReadOnly);
    std::unique_ptr<TDClass> copy;
    for (const auto& folder : session.tree().Folders)
        folder->ForEachNode([&](TDVClass& node) {
            auto* p = dynamic_cast<TDClass*>(&node);
            if (p && QString::fromStdString(p->Caption) == caption) {
                copy = std::make_unique<TDClass>();
                copy->Assign(*p);
            }
        });
    return copy;
}

// The main window with the schedule manager docked in the bottom panel.
class ScheduleWindow {
public:
    ScheduleWindow() {
        session.Start();
        session.window().SchedMan.Floating = false;
        form = std::make_unique<gui::TMainForm>(session);
        form->resize(1000, 700);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        tree = form->findChild<gui::ProjectTreeView*>("PrTree");
        window = form->schedManWindow();
        QVERIFY(tree && window);
        paint = window->findChild<SchedulePaint*>("Paint");
        kinds = window->findChild<QComboBox*>("cbWhen");
        QVERIFY(paint && kinds);
    }
    ~ScheduleWindow() {
        form->SetCloseIdleLimit(0);
        form.reset();
    }

    // View > Explorer Bar > Schedule manager, as the menu triggers it.
    void toggleFromMenu() {
        QAction* item = form->actions().miVSchedMan;
        QVERIFY(item->isVisible() && item->isEnabled());
        item->trigger();
    }
    void open() {
        if (!window->isVisible()) toggleFromMenu();
        QTRY_VERIFY(paint->isVisible() && paint->width() > 300);
    }
    // Picks the scale in the list as the keyboard does.
    void showKind(ScaleKind kind) {
        kinds->setFocus();
        while (kinds->currentIndex() < static_cast<int>(kind)) QTest::keyClick(kinds, Qt::Key_Down);
        while (kinds->currentIndex() > static_cast<int>(kind)) QTest::keyClick(kinds, Qt::Key_Up);
        QCOMPARE(paint->Kind(), kind);
    }
    TDClass* project(const char* caption) const {
        TDClass* found = nullptr;
        for (const auto& folder : session.tree().Folders)
            folder->ForEachNode([&](TDVClass& node) {
                if (node.Caption == caption) found = dynamic_cast<TDClass*>(&node);
            });
        return found;
    }
    QStringList shown() const {
        QStringList out;
        for (const TDClass* p : paint->Shown()) out << QString::fromStdString(p->Caption);
        return out;
    }
    // The pixel on the axis at slot plus a fraction of it.
    QPoint scalePoint(int slot, double fraction) const {
        const gui::ScaleGeometry g = paint->Geometry();
        return QPoint(g.AxisLeft() + g.Spacing * slot + static_cast<int>(g.Spacing * fraction), g.Baseline - 10);
    }
    QPoint markerCentre(const char* caption) const { return paint->MarkerRect(*project(caption)).center(); }
    QString label(const char* name) const { return window->findChild<QLabel*>(name)->text(); }
    void save() { form->actions().miFSaveChanges->trigger(); }

    mutable ProgramSession session;
    std::unique_ptr<gui::TMainForm> form;
    gui::ProjectTreeView* tree = nullptr;
    TwndSchedMan* window = nullptr;
    SchedulePaint* paint = nullptr;
    QComboBox* kinds = nullptr;
};

// Drags with the left button from one point of the box to another, through
// a point halfway, and lets go.
void dragInBox(QWidget* box, QPoint from, QPoint to) {
    QTest::mousePress(box, Qt::LeftButton, {}, from);
    QTest::mouseMove(box, (from + to) / 2);
    QTest::mouseMove(box, to);
    QTest::mouseRelease(box, Qt::LeftButton, {}, to);
}

}  // namespace

class TestScheduleManager : public QObject {
    Q_OBJECT
private slots:
    void scalesShowTheirKindOnly() {
        test::TempHome home;
        WriteScheduledProjects();
        ScheduleWindow w;
        w.open();
        const QStringList expected[] = {{"Morning", "Evening"}, {"Weekly"}, {"Monthly"}, {"Yearly"}};
        for (ScaleKind kind : {ScaleKind::Weekly, ScaleKind::Yearly, ScaleKind::Daily, ScaleKind::Monthly}) {
            w.showKind(kind);
            QCOMPARE(w.shown(), expected[static_cast<int>(kind)]);
        }
        QCOMPARE(w.kinds->count(), 4);  // the interval schedule has no scale
    }

    void pointingNamesProjectAndTime_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("schedule");
        QTest::newRow("daily") << 0 << "Evening" << "20:45";
        QTest::newRow("weekly") << 1 << "Weekly" << QLocale().dayName(7, QLocale::ShortFormat) + ", 9:30";
        QTest::newRow("monthly") << 2 << "Monthly" << "Day 15, 6:05";
        QTest::newRow("yearly") << 3 << "Yearly" << QLocale().monthName(12, QLocale::ShortFormat) + " Day 25, 7:10";
    }
    void pointingNamesProjectAndTime() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, schedule);
        test::TempHome home;
        WriteScheduledProjects();
        ScheduleWindow w;
        w.open();
        w.showKind(static_cast<ScaleKind>(kind));
        QTest::mouseMove(w.paint, w.markerCentre(qPrintable(caption)));
        QTRY_COMPARE(w.label("lblPrj"), "Project name: " + caption);
        QCOMPARE(w.label("lblSch"), "Scheduled to: " + schedule);
        QCOMPARE(w.paint->toolTip(), caption + '\n' + schedule);
        // Away from every marker both go empty.
        QTest::mouseMove(w.paint, QPoint(2, 2));
        QTRY_COMPARE(w.label("lblPrj"), QString("Project name: "));
        QCOMPARE(w.label("lblSch"), QString("Scheduled to: "));
    }

    // A marker dragged to the middle of a slot: the slot and half the finer
    // unit (within the one pixel a slot's width allows), kept after a save.
    void dragAlongScaleMovesSchedule_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("slot");
        QTest::newRow("daily 9:30") << 0 << "Morning" << 9;
        QTest::newRow("weekly Wednesday noon") << 1 << "Weekly" << 3;
        QTest::newRow("monthly day 21 noon") << 2 << "Monthly" << 20;
        QTest::newRow("yearly mid-July") << 3 << "Yearly" << 6;
    }
    void dragAlongScaleMovesSchedule() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, slot);
        test::TempHome home;
        WriteScheduledProjects();
        ScheduleWindow w;
        w.open();
        const auto scale = static_cast<ScaleKind>(kind);
        w.showKind(scale);
        const QByteArray name = caption.toUtf8();
        TDClass* p = w.project(name);
        const int minuteBefore = p->Minute, hourBefore = p->Hour;
        dragInBox(w.paint, w.markerCentre(name), w.scalePoint(slot, 0.5));
        const gui::ScaleGeometry g = w.paint->Geometry();
        const int units = g.FineUnits();
        const gui::ScalePlace place = gui::PlaceOf(*p, scale);
        QCOMPARE(place.Slot, slot);
        QVERIFY2(std::abs(place.Fine - units / 2) <= units / g.Spacing + 1, qPrintable(QString::number(place.Fine)));
        QCOMPARE(p->When, kind + 1);
        // What the scale cannot show stays as it was.
        if (scale == ScaleKind::Weekly || scale == ScaleKind::Monthly) QCOMPARE(p->Minute, minuteBefore);
        if (scale == ScaleKind::Yearly) QCOMPARE(std::pair(p->Hour, p->Minute), std::pair(hourBefore, minuteBefore));
        QVERIFY(w.shown().contains(caption));

        w.save();
        const auto saved = SavedProject(caption);
        QVERIFY(saved);
        QCOMPARE(std::tuple(saved->When, saved->Hour, saved->Minute, saved->Weekday, saved->Day, saved->Month),
                 std::tuple(p->When, p->Hour, p->Minute, p->Weekday, p->Day, p->Month));
    }

    // Out of the box the marker turns into the removal one; letting go there
    // unschedules the Project. Back inside before letting go, nothing is lost.
    void dragOutClearsSchedule() {
        test::TempHome home;
        WriteScheduledProjects();
        ScheduleWindow w;
        w.open();
        const QPoint from = w.markerCentre("Evening");
        const QPoint outside(from.x(), -20);
        QTest::mousePress(w.paint, Qt::LeftButton, {}, from);
        QTest::mouseMove(w.paint, outside);
        QCOMPARE(w.label("lblSch"), QString("Scheduled to: "));
        QTest::mouseMove(w.paint, from);
        QTest::mouseRelease(w.paint, Qt::LeftButton, {}, from);
        QCOMPARE(w.project("Evening")->When, int(kWhenDaily));
        QCOMPARE(std::pair(w.project("Evening")->Hour, w.project("Evening")->Minute), std::pair(20, 45));

        dragInBox(w.paint, w.markerCentre("Evening"), outside);
        QCOMPARE(w.project("Evening")->When, int(kWhenManually));
        QCOMPARE(w.shown(), QStringList{"Morning"});
        w.save();
        QCOMPARE(SavedProject("Evening")->When, int(kWhenManually));
        QCOMPARE(SavedProject("Morning")->When, int(kWhenDaily));
    }

    // A Project dragged from the Projects tab and let go on the monthly
    // scale at tick 0 and a half: the first day of the month at noon,
    // minute 0; the tree keeps its node. The offscreen platform runs no drag
    // loop, so the events a drag brings to the box are sent with what the
    // tree puts into its drags.
    void projectDroppedFromTreeIsScheduled() {
        test::TempHome home;
        WriteScheduledProjects();
        ScheduleWindow w;
        w.open();
        w.showKind(ScaleKind::Monthly);
        TDClass* plain = w.project("Plain");
        gui::ProjectTreeModel* model = w.form->projectCommands()->model();
        const QModelIndex index = model->IndexOf(plain);
        std::unique_ptr<QMimeData> data(model->mimeData({index}));
        QWidget* box = w.paint;
        const QPoint target = w.scalePoint(0, 0.5);
        QDragEnterEvent enter(target - QPoint(20, 0), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(box, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(target, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(box, &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(w.label("lblPrj"), QString("Project name: Plain"));
        QVERIFY2(w.label("lblSch").startsWith("Scheduled to: Day 1, "), qPrintable(w.label("lblSch")));
        QVERIFY2(w.label("lblSch").endsWith(":00"), qPrintable(w.label("lblSch")));
        QDropEvent drop(QPointF(target), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(box, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(plain->When, int(kWhenMonthly));
        QCOMPARE(plain->Day, 0);
        // Within the hours one pixel of the scale stands for.
        QVERIFY2(std::abs(plain->Hour - 12) <= 24 / w.paint->Geometry().Spacing + 1, qPrintable(QString::number(plain->Hour)));
        QCOMPARE(plain->Minute, 0);
        QCOMPARE(w.shown(), (QStringList{"Monthly", "Plain"}));
        QCOMPARE(model->IndexOf(plain), index);
        w.save();
        QCOMPARE(SavedProject("Plain")->When, int(kWhenMonthly));
        QCOMPARE(SavedProject("Plain")->Hour, plain->Hour);
    }

    // Only a single Project of this window's tree is taken: a folder and
    // another program's text are refused. (The scale is asked alone: the
    // main window around it takes a dropped address as a new Project.)
    void onlyProjectsOfTheTreeComeIn() {
        test::TempHome home;
        WriteScheduledProjects();
        ScheduleWindow w;
        w.open();
        gui::ProjectTreeModel* model = w.form->projectCommands()->model();
        std::unique_ptr<QMimeData> folder(model->mimeData({model->IndexOf(w.session.tree().Folders.front().get())}));
        QMimeData text;
        text.setText("http://example.test/");
        for (QMimeData* data : {folder.get(), &text}) {
            QDragEnterEvent enter(w.scalePoint(5, 0), Qt::MoveAction, data, Qt::LeftButton, {});
            static_cast<QObject*>(w.paint)->event(&enter);
            QVERIFY(!enter.isAccepted());
        }
        QCOMPARE(w.shown(), (QStringList{"Morning", "Evening"}));
    }

    void doubleClickOpensProperties() {
        test::TempHome home;
        WriteScheduledProjects();
        ScheduleWindow w;
        w.open();
        w.showKind(ScaleKind::Weekly);
        QString page;
        bool cancelled = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<gui::TdlgProp*>(QApplication::activeModalWidget());
            if (!dialog) return;
            look.stop();
            page = dialog->currentPage()->objectName();
            dialog->reject();
            cancelled = true;
        });
        look.start(5);
        // QtTest's double-click leaves out the release a mouse sends last.
        QTest::mouseDClick(w.paint, Qt::LeftButton, {}, w.markerCentre("Weekly"));
        QTest::mouseRelease(w.paint, Qt::LeftButton, {}, w.markerCentre("Weekly"));
        QTRY_VERIFY(cancelled);
        QCOMPARE(page, QString("pgSchedule"));
        QCOMPARE(w.tree->CurrentNode(), static_cast<TDVClass*>(w.project("Weekly")));
        // The release after the double-click moved nothing.
        QCOMPARE(std::tuple(w.project("Weekly")->When, w.project("Weekly")->Weekday, w.project("Weekly")->Hour),
                 std::tuple(int(kWhenWeekly), 0, 9));
        QCOMPARE(w.shown(), QStringList{"Weekly"});
    }

    // The View item shows and hides the window; closing the window unticks
    // it; the state is saved; a new user finds the item with every setting
    // at its default (ExtendX off) and the window closed.
    void viewMenuShowsAndHides() {
        test::TempHome home;
        WriteScheduledProjects();
        {
            ScheduleWindow w;
            QAction* item = w.form->actions().miVSchedMan;
            QVERIFY(!w.window->isVisible());
            w.toggleFromMenu();
            QVERIFY(item->isChecked());
            QTRY_VERIFY(w.window->isVisible());
            QVERIFY(!w.window->isFloating());
            QCOMPARE(w.form->dockWidgetArea(w.window), Qt::BottomDockWidgetArea);
            // Pointing at a marker once the panel has its final width.
            QTRY_VERIFY((QTest::mouseMove(w.paint, QPoint(1, 1)), QTest::mouseMove(w.paint, w.markerCentre("Evening")),
                         w.label("lblPrj") == "Project name: Evening"));
            test::saveScreenshot(w.form.get(), "schedule_manager_docked");
            w.toggleFromMenu();
            QVERIFY(!w.window->isVisible());
            w.toggleFromMenu();
            QVERIFY(w.window->close());
            QVERIFY(!item->isChecked());
            w.toggleFromMenu();
            w.save();
        }
        {
            ScheduleWindow again;
            QVERIFY(again.form->actions().miVSchedMan->isChecked());
            QTRY_VERIFY(again.window->isVisible());
            // Floating, it is a window of its own with the same parts.
            again.window->setFloating(true);
            again.window->resize(620, 130);
            again.showKind(ScaleKind::Monthly);
            QTRY_VERIFY(again.window->isVisible() && again.window->isFloating());
            test::saveScreenshot(again.window, "schedule_manager_floating");
        }
        test::TempHome fresh;
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        QVERIFY(!session.window().ExtendX);
        QVERIFY(form.actions().miVSchedMan->isVisible());
        QVERIFY(!form.actions().miVSchedMan->isChecked());
        QVERIFY(!form.schedManWindow()->isVisible());
    }
};

QTEST_MAIN(TestScheduleManager)
#include "test_schedule_manager.moc"
