// The property dialogs as a user drives them: every field set in its widget
// reaches its key in the saved database or settings file with OK (and a
// stored value shows in its widget when the dialog opens), Cancel leaves the
// saved files byte for byte, and the rules of the pages (the level limit,
// the server choice order, the name following the address, the template
// list's default) hold.
#include "config/main_window_values.h"
#include "config/settings.h"
#include "engine/queue/queue_manager.h"
#include "gui/dialogs/check_list_editor.h"
#include "gui/dialogs/folder_name_check.h"
#include "gui/dialogs/folder_properties_dialog.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/dialogs/project_properties_dialog.h"
#include "gui/dialogs/templates_dialog.h"
#include "gui/shell/main_form.h"
#include "platform/registry.h"
#include "projects/folder.h"
#include "projects/templates.h"
#include "shell/program_session.h"
#include "shell/project_settings.h"
#include "support/screenshot.h"
#include "support/server_process.h"
#include "support/test_support.h"
#include "viewer/tree_gate.h"
#include "viewer/web_server.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QtTest>

using namespace quarrow;
using namespace quarrow::gui;

namespace {

// Looks a child up by object name and type. On a miss it logs the wanted class and name and still
// returns null, so a wrong name in a step shows in the test output.
template <class T>
T* child(QWidget* dialog, const QString& name) {
    // findChild searches the whole subtree, so a name only has to be unique within the dialog, not
    // among its direct children.
    T* widget = dialog->findChild<T*>(name);
    if (!widget) qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return widget;
}

// Clicks a button where a user would: a check or radio button only takes
// clicks on its mark and caption, not on the empty rest of its row.
void userClick(QAbstractButton* button) {
    // Only check boxes and radio buttons get the off-centre point. Any other button, a push button
    // for example, is clicked at its centre, which is QTest's default for a null QPoint.
    const bool marked = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    // A point 6 pixels in from the left at half the height lands on the indicator. A click in the
    // middle of a wide check box's row could miss its hit area.
    QTest::mouseClick(button, Qt::LeftButton, {}, marked ? QPoint(6, button->height() / 2) : QPoint());
}

// Runs the steps a user takes, separated by ";":
//   node:N           select the category node N
//   cat:N=0|1        switch the check mark of category node N
//   click:NAME       click a button
//   radio:BOX:I      click radio button I of the group box BOX
//   item:LIST:ROW=0|1  switch the check mark of a list entry
//   row:LIST=ROW     click a list entry
//   NAME=VALUE       type into a field, set a spin box, a combo box (item
//                    number), a time field (HH:mm) or a check or radio button (0|1)
// A ";" followed by a blank belongs to a value.
QStringList splitSteps(const QString& steps) {
    // The lookahead splits only at a ";" that is not followed by a blank. So
    // "edtTrustedHosts=a.example; b.example" stays one step, while "cbRetries=1;edtORetries=7"
    // becomes two.
    static const QRegularExpression separator(";(?! )");
    // SkipEmptyParts drops the empty piece that a trailing ";" or an empty steps string would
    // leave, so act() then does nothing rather than failing on a widget with no name.
    return steps.split(separator, Qt::SkipEmptyParts);
}

// Takes the steps in order, and the order matters: a page's widgets have to be reached (node:) and
// enabled (a check box or radio step) before later steps type into them. The branches are tried
// from top to bottom, so prefixed steps win over a widget that happens to have the same name.
void act(PropertyFrame* dialog, const QString& steps) {
    for (const QString& step : splitSteps(steps)) {
        const QString name = step.section('=', 0, 0);
        const QString value = step.section('=', 1);
        if (step.startsWith("node:")) {
            // "node:14" selects category node 14 through the tree, the way a click would. That
            // makes the dialog switch to the matching page, as the categoryTree test shows.
            dialog->tree()->setCurrentItem(dialog->Node(step.mid(5).toInt()));
        } else if (step.startsWith("cat:")) {
            // "cat:3=0" unchecks node 3's check mark in column 0. The category is switched without
            // changing which node is selected.
            dialog->Node(name.mid(4).toInt())->setCheckState(0, value == "1" ? Qt::Checked : Qt::Unchecked);
        } else if (step.startsWith("click:")) {
            auto* button = child<QAbstractButton>(dialog, step.mid(6));
            // Fails when the button is hidden or disabled, because a real user could not press it.
            // This catches steps that run before the page or the enabling check box is shown.
            QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(step));
            userClick(button);
        } else if (step.startsWith("radio:")) {
            auto* box = child<QGroupBox>(dialog, step.section(':', 1, 1));
            // "radio:rgUFProt:2" takes the third radio button that findChildren returns for the
            // box, counting from 0. The index follows child order, and the rows below rely on that
            // order, for example RSrvsBx index 1 storing 3.
            QRadioButton* button = box->findChildren<QRadioButton*>().at(step.section(':', 2).toInt());
            QVERIFY2(button->isVisible(), qPrintable(step));
            userClick(button);
        } else if (step.startsWith("item:")) {
            auto* list = child<QListWidget>(dialog, name.section(':', 1, 1));
            // "item:lbFT:0=0" splits the name "item:lbFT:0" at ":" into list lbFT and row 0, and
            // unchecks that entry. An index past the end gives null, which the next check reports.
            QListWidgetItem* item = list->item(name.section(':', 2).toInt());
            QVERIFY2(item, qPrintable("no entry " + name));
            item->setCheckState(value == "1" ? Qt::Checked : Qt::Unchecked);
        } else if (step.startsWith("row:")) {
            // "row:lbLFile=0" takes the list name from the text after "row:" and the row from the
            // value. It then clicks the centre of that entry's rectangle in the viewport, so the
            // selection changes through a mouse event.
            auto* list = child<QListWidget>(dialog, name.mid(4));
            QListWidgetItem* item = list->item(value.toInt());
            QVERIFY2(item, qPrintable("no entry " + step));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        } else if (auto* edit = dialog->findChild<QLineEdit*>(name); edit && !edit->parent()->inherits("QAbstractSpinBox")) {
            // The field is cleared first, so the value replaces any default text. A value that is
            // empty, as in "edtCaption=", leaves the field empty.
            edit->clear();
            QTest::keyClicks(edit, value);
        } else if (auto* text = dialog->findChild<QPlainTextEdit*>(name)) {
            // One line of the value after the other, Return between them.
            text->selectAll();
            // Delete on a full selection empties the text, so the typed lines replace the old ones
            // instead of being added to them.
            QTest::keyClick(text, Qt::Key_Delete);
            // A "\n" in the step's value becomes a Return key press. "logout\n\n quit \nsign-off"
            // is typed as four lines, the second one empty.
            const QStringList lines = value.split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) QTest::keyClick(text, Qt::Key_Return);
                QTest::keyClicks(text, lines[i]);
            }
        } else if (auto* spin = dialog->findChild<QSpinBox*>(name)) {
            // Set directly rather than typed. setValue clamps to the spin box's range, which is
            // how the rows with values past a field's limit (40 renderers, for example) reach the
            // stored minimum or maximum.
            spin->setValue(value.toInt());
        } else if (auto* combo = dialog->findChild<QComboBox*>(name)) {
            // The value is an item index, not text: "cbUAgent=4" selects the fifth entry of the
            // combo box.
            combo->setCurrentIndex(value.toInt());
        } else if (auto* time = dialog->findChild<QTimeEdit*>(name)) {
            // The time has to be in "HH:mm" form. Any other format gives an invalid QTime.
            time->setTime(QTime::fromString(value, "HH:mm"));
        } else if (auto* button = dialog->findChild<QAbstractButton*>(name)) {
            // Clicks only when the state has to change. So "cbRetries=1" on a box that is already
            // checked does nothing, and a row such as "cbRetries=1;...;cbRetries=0" really toggles
            // it twice.
            if (button->isChecked() != (value == "1")) userClick(button);
        } else {
            // No widget of any handled type has this name, so the step is a typing error in the
            // test data. Failing here stops the test at that step.
            QFAIL(qPrintable("no widget " + name));
        }
    }
}

// What the widgets show, in the forms act() takes ("list:NAME=a+,b-" for a
// check list's entries, on and off).
QString shown(PropertyFrame* dialog, const QString& step) {
    // Reads the name the same way act() does, so a check string has the same form as a step.
    // shown(dialog, step) returns the step itself exactly when the widget agrees.
    const QString name = step.section('=', 0, 0);
    if (step.startsWith("cat:"))
        return name + "=" + (dialog->Node(name.mid(4).toInt())->checkState(0) == Qt::Checked ? "1" : "0");
    // "list:NAME=..." exists only for checks. Each entry is its text followed by "+" when checked
    // and "-" when not, joined with commas, for example "lbFT=.htm-,.txt+".
    if (step.startsWith("list:")) {
        QStringList entries;
        auto* list = child<QListWidget>(dialog, name.mid(5));
        for (int i = 0; i < list->count(); ++i)
            entries << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "-");
        return name + "=" + entries.join(',');
    }
    if (step.startsWith("radio:")) {
        auto* box = child<QGroupBox>(dialog, step.section(':', 1, 1));
        const auto buttons = box->findChildren<QRadioButton*>();
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked()) return step.section(':', 0, 1) + ":" + QString::number(i);
        return step.section(':', 0, 1) + ":none";
    }
    // Uses the same spin box exclusion as act(), so a spin box's value is read through the
    // QSpinBox branch below.
    if (auto* edit = dialog->findChild<QLineEdit*>(name); edit && !edit->parent()->inherits("QAbstractSpinBox"))
        return name + "=" + edit->text();
    if (auto* text = dialog->findChild<QPlainTextEdit*>(name)) return name + "=" + text->toPlainText();
    if (auto* spin = dialog->findChild<QSpinBox*>(name)) return name + "=" + QString::number(spin->value());
    if (auto* combo = dialog->findChild<QComboBox*>(name)) return name + "=" + QString::number(combo->currentIndex());
    // The time is written back in "HH:mm", so "dtpSTime=07:05" compares with the zero-padded hour.
    if (auto* time = dialog->findChild<QTimeEdit*>(name)) return name + "=" + time->time().toString("HH:mm");
    if (auto* button = dialog->findChild<QAbstractButton*>(name)) return name + "=" + (button->isChecked() ? "1" : "0");
    // "=?" can never match a step, so an unknown name fails the comparison and shows which name
    // was meant.
    return name + "=?";
}

// Checks what the widgets show; "node:" and "do:" steps are taken as act() takes them.
void checkShown(PropertyFrame* dialog, const QString& checks) {
    // Each check is compared to its own reading as it comes. A step that changes the page or a
    // widget affects only the checks after it.
    for (const QString& step : splitSteps(checks)) {
        if (step.startsWith("node:") || step.startsWith("do:")) {
            // "do:cbLDirs=1" runs "cbLDirs=1" as an action and is not compared. A row can use this
            // to switch a box that makes a list visible before the list is read.
            act(dialog, step.startsWith("do:") ? step.mid(3) : step);
            continue;
        }
        // QCOMPARE returns from checkShown at the first mismatch, so later checks of the same row
        // are not reported.
        QCOMPARE(shown(dialog, step), step);
    }
}

// The key lines of the first Project in a database file.
QMap<QByteArray, QByteArray> projectKeys(const QByteArray& file) {
    // Maps each key to the raw text after its first "=". Values that hold the CR LF separator of
    // the data rows stay as they are.
    QMap<QByteArray, QByteArray> keys;
    // Starts at the first object of type 0, the Project, skipping the "[Object]" header and
    // everything before it. Folder objects come earlier in the database and use another Type.
    const int start = file.indexOf("Type=0\r\n");
    // A file with no Project object gives an empty map, so every expected key then reads
    // "<missing>".
    if (start < 0) return keys;
    // The Project's keys end at the next object header. When the Project is the last object, end
    // is -1 and the rest of the file is read.
    const int end = file.indexOf("[Object]", start);
    for (const QByteArray& line : file.mid(start, end < 0 ? -1 : end - start).split('\n')) {
        // Lines are split at "\n", and the "\r" of the CR LF line ends is cut off so that it does
        // not end up in a value.
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        const int eq = trimmed.indexOf('=');
        // Lines without "=" or starting with "=" (eq ≤ 0) are skipped. A key that appears twice
        // keeps its last value.
        if (eq > 0) keys.insert(trimmed.left(eq), trimmed.mid(eq + 1));
    }
    return keys;
}

// The lines of two saved files that differ, for a readable failure.
QByteArray differingLines(const QByteArray& before, const QByteArray& after) {
    // Lines are compared by position, so one inserted line reports every later line as different.
    // It only serves as a failure message.
    const QList<QByteArray> a = before.split('\n'), b = after.split('\n');
    QByteArray out;
    // Runs to the longer file's length. value(i) past the end gives an empty array, so added or
    // dropped lines show as "x -> " or " -> x".
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i)) out += a.value(i).trimmed() + " -> " + b.value(i).trimmed() + "; ";
    // Lines that differ only in surrounding blanks or the "\r" still count as different, since the
    // comparison uses the untrimmed lines. Only the output is trimmed.
    return out;
}

// A session with one folder "Sites" holding one Project with the factory
// settings, saved.
struct ProjectHome {
    // Declared before the session, so the temporary home exists when the session starts, and
    // (since members are destroyed in reverse order) the session is destroyed before the home.
    test::TempHome home;
    // Start has to run before AddFolder and NewProjectIID, which the constructor calls in that
    // order.
    ProgramSession session;
    // Points into the folder, which owns the Project after AddChild. It stays valid as long as the
    // folder holds the node.
    TDClass* project = nullptr;
    TDContainer* folder = nullptr;
    ProjectHome() {
        session.Start();
        folder = session.AddFolder("Sites");
        auto made = std::make_unique<TDClass>();
        // Factory settings first, then the three fields a Project needs. The Cancel and "OK
        // without changes" tests compare against this saved state byte for byte.
        made->ResetToDefaults();
        made->Caption = "Site";
        made->URL = "http://127.0.0.1/";
        made->IID = session.NewProjectIID();
        // AddChild takes ownership and returns the node as it is stored. The cast back to TDClass
        // gives the stored Project, not the moved-from pointer.
        project = static_cast<TDClass*>(folder->AddChild(std::move(made)));
        // Saving here means that database() and registry() already have a file to read before any
        // dialog runs.
        session.SaveChanges();
    }
    // Reads the saved database file of the temporary home fresh on each call, so it shows only
    // what the last SaveChanges wrote.
    QByteArray database() const { return test::readAll(home.file("Kelvane.dat")); }
    // The settings file as saved. folderCancelAndLimits compares it byte for byte around Cancel.
    QByteArray registry() const { return test::readAll(home.file("registry.reg")); }
};

// Closes the modal dialog that opens next with the button named name,
// after steps.
void answerNextDialog(const QString& button, const QString& steps = {}) {
    // The zero-length timer fires once the event loop runs, which is inside the modal dialog's own
    // loop after the dialog opens. So the caller sets this up before the call that opens the
    // dialog. The lambda captures by value, since it runs after this function has returned.
    QTimer::singleShot(0, [=] {
        // Only a PropertyFrame counts. If the next modal window is a message box, the cast gives
        // null and the check below fails.
        auto* dialog = qobject_cast<PropertyFrame*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Waits until the dialog is on screen, so the mouse clicks in the steps reach visible
        // widgets.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        act(dialog, steps);
        // The button is clicked rather than calling accept(), so any checks the dialog runs on OK
        // also take place.
        QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
    });
}

// A registry value as the saved settings file holds it.
struct Stored {
    // Filled for string values and empty for integers. For a missing value it holds "<missing>".
    std::string text;
    // Filled for integer values and 0 for strings. It is -1 when the key or the value is missing.
    int number = 0;
};
Stored storedSetting(const std::string& registryFile, const std::string& name) {
    Registry reg(registryFile);
    // The key is opened without creating it (the false argument), so a missing settings key is
    // reported and not added to the file.
    auto key = reg.OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, false);
    if (!key || !key->ValueExists(name)) return {"<missing>", -1};
    // The saved type decides which field is filled. optionReachesSettings reads the same type
    // again to pick the field it compares.
    if (key->GetDataType(name) == RegDataType::Integer) return {{}, key->ReadInteger(name)};
    return {key->ReadString(name), 0};
}

}  // namespace

class TestPropertyDialogs : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, and for data-driven ones before each row, so global settings
    // that one row changes do not reach the next.
    void init() { SetDefaultSettings(); }

    // ---- Project properties ----

    void projectFieldReachesDatabase_data() {
        // The user's steps, in the form act() takes.
        QTest::addColumn<QString>("steps");
        // Lines "Key=value" expected among the Project's keys after OK and a save. A value of
        // "<missing>" means the key must not be written at all.
        QTest::addColumn<QStringList>("stored");
        const QByteArray nl = "\x02\x01";  // CR LF inside a stored value
        // The typed name is saved under Caption without any change.
        QTest::newRow("name") << "edtCaption=My site" << QStringList{"Caption=My site"};
        QTest::newRow("address, the name following") << "edtCaption=http://;edtURL=http://example.org/a/"
                                                     << QStringList{"URL=http://example.org/a/", "Caption=http://example.org/a/"};
        // A name the user typed is kept when the address changes afterwards.
        QTest::newRow("name of the user's own stays") << "edtCaption=Mine;edtURL=ftp://example.org/"
                                                      << QStringList{"Caption=Mine", "URL=ftp://example.org/"};
        // With the limit checked, the field's value is stored as it is: 3 gives Lev=3.
        QTest::newRow("level limited") << "cbLevel=1;edtLev=3" << QStringList{"Lev=3"};
        // Without a limit, 1000000 is added to the field's value: 3 gives 1000003. The
        // storedProjectValueShows row reads this back as an unchecked box with 3 still in the
        // field.
        QTest::newRow("level without limit") << "cbLevel=0;edtLev=3" << QStringList{"Lev=1000003"};
        // The stored group is one less than the button's number: rbFM3 gives FMGroup=2 and rbFM4
        // gives FMGroup=3.
        QTest::newRow("download mode") << "rbFM3=1" << QStringList{"FMGroup=2"};
        // edtLev is set to 5 first, which leaves room for a skip level of 2 below it.
        QTest::newRow("skip levels") << "edtLev=5;rbFM4=1;edtFMModf=2" << QStringList{"FMGroup=3", "FM3Lev=2"};
        // Node 14 is the page holding the limits, robots, scripts and web archive settings of the
        // rows below.
        QTest::newRow("total size") << "node:14;bxSLTSize=1;edtSLTSize=21000" << QStringList{"LimBTSize=True", "LimTSize=21000"};
        QTest::newRow("file count") << "node:14;bxSLNumber=1;edtSLNumber=300" << QStringList{"LimBNumber=True", "LimNumber=300"};
        QTest::newRow("scripts and classes off") << "node:14;bxLJavaScript=0;bxLJavaClass=0"
                                                 << QStringList{"EnableScript=False", "EnableJava=False"};
        QTest::newRow("robots.txt obeyed") << "node:14;cbRobots=1" << QStringList{"Robots=True"};
        // Unchecking category node 3 turns the first letter of FTImages.B from "o" to "x".
        QTest::newRow("category excluded") << "node:3;cat:3=0" << QStringList{"FTImages.B=xoooo"};
        // Choosing "only selected types" turns the second letter of FTText.B into "x".
        QTest::newRow("only selected types") << "node:2;rbFTI2=1" << QStringList{"FTText.B=oxooo"};
        // FTSizes is one flat list. This row sets the 900 and 7 at its fifth and sixth positions,
        // and the Other row below sets its twenty-first.
        QTest::newRow("sizes of Video") << "node:4;rbFTS2=1;cbFTSLow=1;edtFTSLow=7;cbFTSHigh=1;edtFTSHigh=900"
                                        << QStringList{"FTVideo.B=ooxxx", "FTSizes=0,0,0,0,900,7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"};
        // Combo index 3 ends up as the last number of FTSizes.
        QTest::newRow("location of Other") << "node:8;cbFTLocation=3"
                                           << QStringList{"FTSizes=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,3"};
        // Typed as " .def ", the second extension is stored trimmed. The last line, " ox", holds
        // one letter per entry after a blank: "o" for the unchecked first entry and "x" for the
        // checked second.
        QTest::newRow("extension added, one switched off")
            << "node:7;edtFTE=.abc;click:btnFTAdd;edtFTE= .def ;click:btnFTAdd;item:lbFT:0=0"
            << QStringList{"FTUDef.Exts=.abc" + nl + ".def" + nl + " ox"};
        QTest::newRow("all protocols") << "node:10;radio:rgUFProt:0" << QStringList{"RProtBx=0"};
        // Only the second box is checked, which stores RProt=2. The "protocol bits" row below
        // reads 5 as boxes 0 and 2, so the boxes give 1, 2 and 4.
        QTest::newRow("custom protocols: FTP only") << "node:10;radio:rgUFProt:2;cbUP0=0;cbUP1=1;cbUP2=0"
                                                    << QStringList{"RProtBx=2", "RProt=2"};
        // The radio index does not match the stored number: index 1 stores 3, index 2 stores 1 and
        // index 3 stores 2.
        QTest::newRow("servers: starting domain") << "node:11;radio:RSrvsBx:1" << QStringList{"RSrvsBx=3"};
        QTest::newRow("servers: starting server") << "node:11;radio:RSrvsBx:2" << QStringList{"RSrvsBx=1"};
        QTest::newRow("servers: custom") << "node:11;radio:RSrvsBx:3" << QStringList{"RSrvsBx=2"};
        // With cbLSrvs off the keyword goes to the excluded list with its state line " x". The
        // included list stays empty.
        QTest::newRow("excluded server keyword") << "node:11;radio:RSrvsBx:3;cbLSrvs=0;edtLSrvs=ads;click:btnLSAdd"
                                                 << QStringList{"RSrvsEx=ads" + nl + " x" + nl, "RSrvsIn="};
        // Directories use the same encoding, and here the keywords go to the included list because
        // cbLDirs is on. Unchecking row 1 makes the state line " xo".
        QTest::newRow("included directory keywords") << "node:12;radio:RPathBx:2;cbLDirs=1;edtLPath=docs;click:btnLPAdd;"
                                                        "edtLPath=img;click:btnLPAdd;item:lbLPath:1=0"
                                                     << QStringList{"RPathIn=docs" + nl + "img" + nl + " xo" + nl, "RPathBx=2"};
        // The Return-separated text loses its blank lines and the blanks around each word. Each
        // word is followed by the stored separator, the last one included.
        QTest::newRow("words that end a login session, blank lines dropped")
            << "node:11;edtSessionEx=logout\n\n quit \nsign-off"
            << QStringList{"SessionEx=logout" + nl + "quit" + nl + "sign-off" + nl};
        // The entry that was added is selected with a click and removed, so the saved list is
        // empty.
        QTest::newRow("file name keyword removed again") << "node:13;radio:RFileBx:2;edtLFile=a;click:btnLFAdd;"
                                                            "row:lbLFile=0;click:btnLFDel"
                                                         << QStringList{"RFileEx=", "RFileBx=2"};
        // The two translation choices differ in both keys: online gives LTranslate=False with
        // LTMethod=1, and "no translation" gives LTranslate=True with LTMethod=0.
        QTest::newRow("online translation") << "node:15;rbLOnline=1" << QStringList{"LTranslate=False", "LTMethod=1"};
        QTest::newRow("no translation") << "node:15;rbNotTranslate=1" << QStringList{"LTranslate=True", "LTMethod=0"};
        QTest::newRow("adjusted extensions") << "node:15;cbAdjustExt=1" << QStringList{"AdjustExt=True"};
        QTest::newRow("pages' scripts run") << "node:15;cbRenderScripts=1" << QStringList{"RenderScripts=True"};
        // The day field shows 31 but stores 30, and the weekly and yearly row below stores 0 for
        // 1. The stored day is one less than the shown one.
        QTest::newRow("monthly on the 31st") << "node:16;WhenBox=3;dtpSTime=13:45;DayEdit=31;OnceBox=1"
                                             << QStringList{"When=3", "Hour=13", "Minute=45", "Day=30", "Once=True"};
        QTest::newRow("weekly and yearly fields") << "node:16;WhenBox=4;WeekdayBox=2;MonthBox=11;DayEdit=1"
                                                  << QStringList{"When=4", "Weekday=2", "Month=11", "Day=0"};
        QTest::newRow("login") << "node:17;rbSPsw1=1;edtSPUsername=bob;edtSPPassword=s3cret"
                               << QStringList{"pswMethod=0", "User=bob", "Psw=s3cret"};
        QTest::newRow("stop on protected sites") << "node:17;rbSPsw4=1" << QStringList{"pswMethod=3"};
        // The two blanks typed after the comma are stored as one.
        QTest::newRow("trusted hosts") << "node:18;edtTrustedHosts=a.example,  b.example"
                                       << QStringList{"TrustedHosts=a.example, b.example"};
        // The stem is stored without its surrounding blanks.
        QTest::newRow("web archive") << "node:14;cbWarc=1;edtWarcStem= archives/site ;edtWarcMaxSize=200;cbWarcCdx=0"
                                     << QStringList{"Warc=True", "WarcStem=archives/site", "WarcMaxSize=200",
                                                    "WarcCdx=False"};
        // Ticking the box without typing stores the stem the field shows, "web-archive". The size
        // and index keys are not written.
        QTest::newRow("web archive under the name the field shows")
            << "node:14;cbWarc=1" << QStringList{"Warc=True", "WarcStem=web-archive", "WarcMaxSize=<missing>",
                                                 "WarcCdx=<missing>"};
        // With the box off, none of the archive keys appear, not even with an empty value.
        QTest::newRow("no web archive: no keys") << "node:14;cbWarc=0"
                                                 << QStringList{"Warc=<missing>", "WarcStem=<missing>"};
    }

    void projectFieldReachesDatabase() {
        QFETCH(QString, steps);
        QFETCH(QStringList, stored);
        ProjectHome h;
        answerNextDialog("btnOK", steps);
        // EditProjectProperties returns true on OK. The dialog has already been answered by the
        // timer set up on the line above.
        QVERIFY(EditProjectProperties(nullptr, *h.project));
        // Only a save writes the dialog's changes to the database file that projectKeys reads.
        QVERIFY(h.session.SaveChanges());
        const QMap<QByteArray, QByteArray> keys = projectKeys(h.database());
        for (const QString& line : stored) {
            const QByteArray key = line.section('=', 0, 0).toUtf8();
            // Comparing whole "key=value" strings makes a failure show the key next to both
            // values.
            QCOMPARE(QByteArray(key + "=" + keys.value(key, "<missing>")), line.toUtf8());
        }
    }

    void storedProjectValueShows_data() {
        // "Key=value" lines added to the Project object before it is read. An empty list gives a
        // Project built only from Type and IID.
        QTest::addColumn<QStringList>("keys");
        // What the widgets must show, in the form checkShown takes.
        QTest::addColumn<QString>("shows");
        // The same stored separator as in the data of projectFieldReachesDatabase.
        const QString nl = "\x02\x01";
        QTest::newRow("name and address") << QStringList{"Caption=Docs", "URL=http://example.org/"}
                                          << "edtCaption=Docs;edtURL=http://example.org/";
        QTest::newRow("level without limit") << QStringList{"Lev=1000003"} << "cbLevel=0;edtLev=3";
        // 1500 is below the 1000000 offset, so the limit box is checked. The field's maximum of
        // 999 is what it shows.
        QTest::newRow("level above the field's range") << QStringList{"Lev=1500"} << "cbLevel=1;edtLev=999";
        QTest::newRow("skip levels") << QStringList{"Lev=4", "FMGroup=3", "FM3Lev=2"} << "rbFM4=1;edtFMModf=2";
        QTest::newRow("limits") << QStringList{"LimBTSize=True", "LimTSize=2000", "EnableJava=False"}
                                << "bxSLTSize=1;edtSLTSize=2000;bxLJavaClass=0;bxLJavaScript=0";
        // FTText gets an extension so that it is not empty. The "x" at the start of FTAudio.B
        // leaves category node 5 unchecked, while node 2 stays checked.
        QTest::newRow("excluded category") << QStringList{"FTText.Exts=.htm", "FTAudio.B=xxooo"}
                                           << "cat:5=0;cat:2=1;node:5;rbFTI2=1";
        // Without a state line every extension is shown checked.
        QTest::newRow("extensions without a state line") << QStringList{"FTText.Exts=.htm" + nl + ".txt"}
                                                         << "node:2;list:lbFT=.htm+,.txt+";
        QTest::newRow("extensions with a state line") << QStringList{"FTText.Exts=.htm" + nl + ".txt" + nl + " ox"}
                                                      << "node:2;list:lbFT=.htm-,.txt+";
        // RProt=5 is 1 + 4, so boxes 0 and 2 are checked and box 1 is not.
        QTest::newRow("protocol bits") << QStringList{"RProtBx=2", "RProt=5"} << "radio:rgUFProt:2;cbUP0=1;cbUP1=0;cbUP2=1";
        QTest::newRow("servers: starting domain") << QStringList{"RSrvsBx=3"} << "radio:RSrvsBx:1";
        QTest::newRow("servers: starting server") << QStringList{"RSrvsBx=1"} << "radio:RSrvsBx:2";
        // When a Project holds both lists, the excluded one is shown and the box reads excluded.
        // Its state line " o" leaves "out" unchecked.
        QTest::newRow("excluded servers first") << QStringList{"RSrvsIn=in" + nl, "RSrvsEx=out" + nl + " o" + nl}
                                                << "node:11;cbLSrvs=0;list:lbLSrvs=out-";
        // The included list is only shown once cbLDirs is switched on, which the do: step does
        // before the list is read.
        QTest::newRow("included directories second") << QStringList{"RPathIn=a" + nl + "b" + nl + " ox" + nl}
                                                     << "node:12;do:cbLDirs=1;list:lbLPath=a-,b+";
        // LTranslate=True shows "no translation" even though LTMethod is 1.
        QTest::newRow("no translation") << QStringList{"LTranslate=True", "LTMethod=1"} << "rbNotTranslate=1";
        QTest::newRow("words of a login session") << QStringList{"SessionEx=exit" + nl + "bye" + nl}
                                                  << "node:11;edtSessionEx=exit\nbye";
        // With no SessionEx key the field shows five default words.
        QTest::newRow("login session's default words") << QStringList{}
                                                       << "node:11;edtSessionEx=logout\nlog-out\nlogoff\nsignout\nsign-out";
        // The stored Day of 30 shows as 31 in the day field.
        QTest::newRow("schedule") << QStringList{"When=5", "Hour=7", "Minute=5", "Day=30", "Once=True"}
                                  << "WhenBox=5;dtpSTime=07:05;DayEdit=31;OnceBox=1";
        QTest::newRow("password") << QStringList{"pswMethod=0", "User=bob", "Psw=pw"}
                                  << "rbSPsw1=1;edtSPUsername=bob;edtSPPassword=pw";
        QTest::newRow("trusted hosts") << QStringList{"TrustedHosts=a.example b.example"}
                                       << "edtTrustedHosts=a.example b.example";
        QTest::newRow("adjusted extensions") << QStringList{"AdjustExt=True"} << "cbAdjustExt=1";
        // Running scripts does not also check the adjusted extensions box.
        QTest::newRow("pages' scripts run") << QStringList{"RenderScripts=True"} << "cbRenderScripts=1;cbAdjustExt=0";
        QTest::newRow("robots.txt obeyed") << QStringList{"Robots=True"} << "cbRobots=1";
        QTest::newRow("robots.txt unread by default") << QStringList{} << "cbRobots=0";
        QTest::newRow("web archive") << QStringList{"Warc=True", "WarcStem=/data/site", "WarcMaxSize=300", "WarcCdx=False"}
                                     << "cbWarc=1;edtWarcStem=/data/site;edtWarcMaxSize=300;cbWarcCdx=0";
        // None of the archive keys exist, so the dialog shows its own defaults: an empty stem,
        // 1024 and the index box checked.
        QTest::newRow("older Project: no web archive") << QStringList{}
                                                       << "cbWarc=0;edtWarcStem=;edtWarcMaxSize=1024;cbWarcCdx=1";
    }

    void storedProjectValueShows() {
        QFETCH(QStringList, keys);
        QFETCH(QString, shows);
        // A Project object in the clipboard text form: Type=0 marks a Project, and the row's keys
        // follow the IID line.
        QString text = "[Object]\r\nType=0\r\nIID=7\r\n";
        for (const QString& key : keys) text += key + "\r\n";
        TClpStream stream(text.toStdString());
        std::unique_ptr<TClass> object = stream.ReadObject();
        // Fails the row if the text does not read back as a Project.
        auto project = TakeAs<TDClass>(object);
        QVERIFY(project);
        // Built directly rather than through EditProjectProperties, so it does not block in exec.
        // show() is enough to read the widgets.
        TdlgProp dialog(nullptr, *project, {});
        dialog.show();
        checkShown(&dialog, shows);
    }

    // What "quarrow-cli set" takes, the dialog shows in its controls; and
    // what the dialog stores, "quarrow-cli show" prints under the same key.
    void settingKeysMatchTheDialog_data() {
        // Entries of the form "key=value". Here ";" always separates entries, since the split is a
        // plain one.
        QTest::addColumn<QString>("assignments");  // ';' between them
        QTest::addColumn<QString>("shows");
        QTest::newRow("level") << "level=7" << "cbLevel=1;edtLev=7";
        // A later assignment overrides an earlier one. "inf" removes the limit but keeps the 4
        // that the field shows.
        QTest::newRow("no level limit") << "level=4;level=inf" << "cbLevel=0;edtLev=4";
        QTest::newRow("skip existing files") << "level=5;existing-files=skip-above-level;existing-files-level=2"
                                             << "rbFM4=1;edtFMModf=2";
        // At 2000000000 both limits still fit the dialog's fields, which show them unchanged.
        QTest::newRow("limits at the dialog's largest") << "quota=2000000000k;max-files=2000000000"
                                                        << "bxSLTSize=1;edtSLTSize=2000000000;bxSLNumber=1;edtSLNumber=2000000000";
        // Sizes are given with a "k" and shown as the bare numbers 7 and 900.
        QTest::newRow("a category with sizes") << "audio=off;audio.min-size=7k;audio.max-size=900k"
                                               << "cat:5=0;node:5;rbFTS2=1;cbFTSLow=1;edtFTSLow=7;cbFTSHigh=1;edtFTSHigh=900";
        // "(off)" after an extension leaves its entry unchecked in the list.
        QTest::newRow("extensions, one switched off") << "user-defined.extensions=.abc (off), .def;user-defined.only-listed=on"
                                                      << "node:7;rbFTI2=1;list:lbFT=.abc-,.def+";
        QTest::newRow("custom protocols") << "protocols=http, file" << "radio:rgUFProt:2;cbUP0=1;cbUP1=0;cbUP2=1";
        QTest::newRow("servers") << "span=domain" << "radio:RSrvsBx:1";
        QTest::newRow("excluded servers") << "span=custom;exclude-domains=ads, track (off)"
                                          << "radio:RSrvsBx:3;node:11;cbLSrvs=0;list:lbLSrvs=ads+,track-";
        QTest::newRow("directories") << "directories=no-parent" << "radio:RPathBx:1";
        QTest::newRow("translation") << "translate=online;adjust-extension=on" << "rbLOnline=1;cbAdjustExt=1";
        QTest::newRow("robots.txt") << "robots=on;scripts=off" << "node:14;cbRobots=1;bxLJavaScript=0";
        // "yearly" selects WhenBox index 4, and "march" selects month index 2.
        QTest::newRow("schedule") << "schedule=yearly;schedule-time=13:45;schedule-day=31;schedule-month=march;schedule-once=on"
                                  << "WhenBox=4;dtpSTime=13:45;DayEdit=31;MonthBox=2;OnceBox=1";
        QTest::newRow("login") << "protected-sites=login;user=bob;password=pw" << "rbSPsw1=1;edtSPUsername=bob;edtSPPassword=pw";
        QTest::newRow("trusted hosts") << "no-check-certificate=a.example b.example" << "edtTrustedHosts=a.example b.example";
    }
    void settingKeysMatchTheDialog() {
        QFETCH(QString, assignments);
        QFETCH(QString, shows);
        TDClass project;
        project.ResetToDefaults();
        project.URL = "http://127.0.0.1/";
        std::vector<SettingAssignment> list;
        // Each entry is split at its first "=", so a value may hold further "=" signs.
        for (const QString& a : assignments.split(';'))
            list.push_back({a.section('=', 0, 0).toStdString(), a.section('=', 1).toStdString()});
        // Every problem ApplyProjectSettings reports fails the row, and the first one is shown.
        const std::vector<std::string> problems = ApplyProjectSettings(project, list);
        QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().c_str());
        TdlgProp dialog(nullptr, project, {});
        dialog.show();
        checkShown(&dialog, shows);
        // OK stores the controls: every key shows what it showed before.
        std::vector<std::string> before;
        // Records what every setting key shows before OK, so that OK with unchanged widgets can be
        // checked key by key.
        for (const ProjectSettingKey& key : ProjectSettingKeys()) before.push_back(key.Show(project));
        // accept() stands for OK without a mouse click. The dialog's edited Project is then read
        // back through project().
        dialog.accept();
        for (std::size_t i = 0; i < before.size(); ++i)
            QCOMPARE(ProjectSettingKeys()[i].Name + " = " + ProjectSettingKeys()[i].Show(dialog.project()),
                     ProjectSettingKeys()[i].Name + " = " + before[i]);
    }

    // OK without changes stores what was there, the level beyond the limit included.
    void okWithoutChangesKeepsTheProject() {
        ProjectHome h;
        // A level past the limit, a non-default server choice, a directory list with a state line
        // and a schedule are all values the dialog has to convert on load and on OK.
        h.project->Lev = 1000003;
        h.project->RSrvsBx = 3;
        h.project->RPathEx = {"a", "b", " ox"};
        h.project->When = 2;
        h.project->Day = 12;
        QVERIFY(h.session.SaveChanges());
        const QByteArray before = h.database();
        // OK with no steps, so the dialog stores only what it loaded.
        answerNextDialog("btnOK");
        QVERIFY(EditProjectProperties(nullptr, *h.project));
        QVERIFY(h.session.SaveChanges());
        // The file must be byte for byte the same. On a mismatch the differing lines are shown.
        QVERIFY2(h.database() == before, differingLines(before, h.database()).constData());
    }

    // A download that goes on while the dialog is open keeps its counters.
    void okKeepsTheRunningCounters() {
        ProjectHome h;
        // Captured by reference, since it changes h.project while the dialog is open, as a running
        // download would.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PropertyFrame*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // These counters change after the dialog has opened. OK must store the edited name
            // without putting back the counters from the time the dialog opened.
            h.project->S200 = 12;
            h.project->LastEnd = 45000.5;
            act(dialog, "edtCaption=Renamed");
            QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        });
        QVERIFY(EditProjectProperties(nullptr, *h.project));
        QCOMPARE(h.project->Caption, std::string("Renamed"));
        QCOMPARE(h.project->S200, 12);
        QCOMPARE(h.project->LastEnd, 45000.5);
    }

    void cancelLeavesTheDatabase() {
        ProjectHome h;
        const QByteArray before = h.database();
        // A mix of typed text, a list addition with an entry unchecked, a category switch, a radio
        // choice and a second list. Cancel must discard every one of them.
        answerNextDialog("btnCancel", "edtCaption=Changed;cbLevel=0;node:2;edtFTE=.x;click:btnFTAdd;"
                                      "item:lbFT:0=0;cat:2=0;node:11;radio:RSrvsBx:3;edtLSrvs=k;click:btnLSAdd;node:18;"
                                      "edtTrustedHosts=h");
        // EditProjectProperties returns false on Cancel.
        QVERIFY(!EditProjectProperties(nullptr, *h.project));
        // The save still runs, so anything Cancel had left in the Project would reach the file.
        QVERIFY(h.session.SaveChanges());
        QVERIFY2(h.database() == before, differingLines(before, h.database()).constData());
    }

    // Group nodes lead to their first child, and show the empty page when
    // the user comes up to them from a child; a category switched off
    // disables its groups and no other category's.
    void categoryTree() {
        TDClass project;
        project.ResetToDefaults();
        TdlgProp dialog(nullptr, project, {});
        dialog.show();
        // Selecting the File Filters group moves on to its first child, the Text page.
        dialog.SelectNode(pnFileFilters);
        QCOMPARE(dialog.CurrentIndex(), int(pnText));
        QCOMPARE(dialog.captionBar()->text(), QString("  File Filters - Text"));
        dialog.tree()->setFocus();
        // Up from the first child goes back to the group node, which now shows the empty page
        // instead of moving on again.
        QTest::keyClick(dialog.tree(), Qt::Key_Up);
        QCOMPARE(dialog.CurrentIndex(), int(pnFileFilters));
        QCOMPARE(dialog.currentPage()->objectName(), QString("pgEmpty"));
        dialog.SelectNode(pnImages);
        // Switching off the Images category disables the extension and size groups on its page.
        dialog.Node(pnImages)->setCheckState(0, Qt::Unchecked);
        QVERIFY(!child<QGroupBox>(&dialog, "gbExtensions")->isEnabled());
        QVERIFY(!child<QGroupBox>(&dialog, "gbSizes")->isEnabled());
        dialog.SelectNode(pnText);
        // The groups are enabled again on the Text page, so switching one category off does not
        // affect the others.
        QVERIFY(child<QGroupBox>(&dialog, "gbExtensions")->isEnabled());
        dialog.SelectNode(pnOther);
        // The Other page has no extension list at all.
        QVERIFY(child<QGroupBox>(&dialog, "gbExtensions")->isHidden());
    }

    void templateAndScheduleModes() {
        TDClass project;
        project.ResetToDefaults();
        // Opened for a template with its own title. The address field is hidden and a label is
        // shown.
        TdlgProp asTemplate(nullptr, project, {true, false, "Default Project Properties"});
        asTemplate.show();
        QCOMPARE(asTemplate.windowTitle(), QString("Default Project Properties"));
        QVERIFY(child<QLineEdit>(&asTemplate, "edtURL")->isHidden());
        QVERIFY(asTemplate.findChild<QLabel*>() != nullptr);
        QCOMPARE(child<QLineEdit>(&asTemplate, "edtCaption")->accessibleName(), QString("Project name"));
        // Opened for the schedule, it starts on the Schedule page.
        TdlgProp scheduled(nullptr, project, {false, true, {}});
        scheduled.show();
        QCOMPARE(scheduled.CurrentIndex(), int(pnSchedule));
        // The weekday is only enabled for the WhenBox choice that uses it (index 2 here). The day
        // field is then disabled.
        QVERIFY(!child<QComboBox>(&scheduled, "WeekdayBox")->isEnabled());
        act(&scheduled, "WhenBox=2");
        QVERIFY(child<QComboBox>(&scheduled, "WeekdayBox")->isEnabled());
        QVERIFY(!child<QSpinBox>(&scheduled, "DayEdit")->isEnabled());
    }

    // The box is reached with Tab after the extension box and switched with
    // the space bar, in a template's properties as in a Project's; a screen
    // reader names it by its caption and reads the note with it.
    void renderScriptsBoxByKeyboard() {
        TDClass project;
        project.ResetToDefaults();
        TdlgProp dialog(nullptr, project, {true, false, "Default Project Properties"});
        dialog.show();
        // Keyboard events need an active window, not only an exposed one.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.SelectNode(pnLinks);
        auto* adjust = child<QCheckBox>(&dialog, "cbAdjustExt");
        auto* render = child<QCheckBox>(&dialog, "cbRenderScripts");
        adjust->setFocus();
        // Checks the tab order: Tab from the extension box must go to the scripts box.
        QTest::keyClick(adjust, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), render);
        QTest::keyClick(render, Qt::Key_Space);
        QVERIFY(render->isChecked());
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(render);
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), QString("Run the pages' scripts"));
        // The description is compared by its start only, so the rest of the note's wording can
        // change.
        QVERIFY(spoken->text(QAccessible::Description).startsWith("Opens each page in the built-in browser engine"));
        QVERIFY(child<QLabel>(&dialog, "lblRenderScriptsNote")->isVisible());
        QTest::mouseClick(child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
        // OK must carry the state switched by the keyboard into the dialog's Project.
        QVERIFY(dialog.project().RenderScripts);
    }

    // The web archive box from the keyboard: the space bar ticks it and opens
    // its fields; a screen reader names each by its caption.
    void webArchiveBoxByKeyboard() {
        TDClass project;
        project.ResetToDefaults();
        TdlgProp dialog(nullptr, project, {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.SelectNode(pnAdvanced);
        auto* box = child<QCheckBox>(&dialog, "cbWarc");
        auto* stem = child<QLineEdit>(&dialog, "edtWarcStem");
        // The stem field is disabled until the box is ticked.
        QVERIFY(!stem->isEnabled());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked() && stem->isEnabled());
        // The Tab key goes from the box to the stem, which it has just enabled.
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), stem);
        QTest::keyClicks(stem, "site");
        const QList<QPair<QWidget*, QString>> names{{box, "Write a web archive (WARC)"},
                                                    {stem, "File name stem"},
                                                    {child<QSpinBox>(&dialog, "edtWarcMaxSize"), "New file after"},
                                                    {child<QCheckBox>(&dialog, "cbWarcCdx"),
                                                     "Keep a CDXJ index beside the files"}};
        for (const auto& [widget, name] : names) {
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(spoken);
            QCOMPARE(spoken->text(QAccessible::Name), name);
        }
        QCoreApplication::processEvents();  // the caption bar's new layout
        test::saveScreenshot(&dialog, "project-properties-web-archive");
        QTest::mouseClick(child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
        // The typed stem is stored on OK together with the ticked box.
        QVERIFY(dialog.project().WarcWrite);
        QCOMPARE(dialog.project().WarcStem, std::string("site"));
    }

    void projectPagesScreenshots() {
        TDClass project;
        project.ResetToDefaults();
        project.Caption = "Example site";
        project.URL = "http://www.example.org/docs/";
        project.RSrvsEx = {"ads", "tracker", " xo"};
        // With "Log In in Browser..." on the Passwords page, as the window opens it.
        TdlgProp dialog(nullptr, project, {}, {}, [] {});
        dialog.show();
        // Walks every node up to pnCertificates.
        for (int node = 0; node <= pnCertificates; ++node) {
            dialog.SelectNode(node);
            // Group nodes move on to their first child, so CurrentIndex differs from the node
            // there. Skipping them keeps every page to one screenshot.
            if (dialog.CurrentIndex() != node) continue;
            QCoreApplication::processEvents();  // the caption bar's new layout
            // Two-digit node numbers, for example "project-properties-03", keep the files in page
            // order.
            test::saveScreenshot(&dialog, qPrintable(QString("project-properties-%1").arg(node, 2, 10, QChar('0'))));
        }
    }

    // ---- Folder properties ----

    void folderFields_data() {
        // Steps for the folder dialog, in which "%1" stands for the temporary home.
        QTest::addColumn<QString>("steps");
        // The folder's name as the database must hold it after OK.
        QTest::addColumn<QString>("text");
        // Whether Dir must become "<home>/store/" rather than stay "<home>/old/".
        QTest::addColumn<bool>("dirChanged");
        QTest::newRow("name and directory") << "edtCaption=Archive;edtODirectory=%1/store" << "Archive" << true;
        // An empty name is not stored: the folder keeps "Sites". The directory typed with a slash
        // at the end ends up the same as without one.
        QTest::newRow("empty name keeps the old one") << "edtCaption=;edtODirectory=%1/store/" << "Sites" << true;
        // An empty directory field keeps the old directory.
        QTest::newRow("empty directory keeps the old one") << "edtODirectory=" << "Sites" << false;
    }

    void folderFields() {
        QFETCH(QString, steps);
        QFETCH(QString, text);
        QFETCH(bool, dirChanged);
        ProjectHome h;
        const QString dir = QString::fromStdString(h.home.path());
        // Sets a known old directory so that the "keeps the old one" rows have something to
        // compare against.
        h.folder->Dir = h.home.path() + "/old/";
        // "%1" is replaced by the home path only in rows that hold it.
        answerNextDialog("btnOK", steps.contains("%1") ? steps.arg(dir) : steps);
        QVERIFY(EditFolderProperties(nullptr, *h.folder));
        QVERIFY(h.session.SaveChanges());
        const QByteArray database = h.database();
        // The folder's name is saved under "Text=", not "Caption=".
        QVERIFY2(database.contains("Text=" + text.toUtf8() + "\r\n"), database.constData());
        const std::string expected = h.home.path() + (dirChanged ? "/store/" : "/old/");
        QVERIFY(database.contains(QByteArray::fromStdString("Dir=" + expected + "\r\n")));
        // A changed directory also becomes the settings' PathPrefix, with the slash at the end.
        if (dirChanged) {
            QCOMPARE(storedSetting(h.home.file("registry.reg"), "PathPrefix").text, expected);
            // The list receives the directory as typed.
            const std::string dds = storedSetting(h.home.file("registry.reg"), "DDs").text;
            // Matched without the final slash: the directory list gets it as typed, and the first
            // row types it without one.
            QVERIFY2(dds.find(h.home.path() + "/store") != std::string::npos, dds.c_str());
        }
    }

    void folderCancelAndLimits() {
        ProjectHome h;
        const QByteArray database = h.database();
        const QByteArray registry = h.registry();
        // /tmp/elsewhere is never created. Cancel must keep it out of both files.
        answerNextDialog("btnCancel", "edtCaption=Other;edtODirectory=/tmp/elsewhere");
        QVERIFY(!EditFolderProperties(nullptr, *h.folder));
        QVERIFY(h.session.SaveChanges());
        // Both the database and the settings file must stay byte for byte the same after Cancel
        // and a save.
        QCOMPARE(h.database(), database);
        QCOMPARE(h.registry(), registry);

        TdlgFolderProp dialog(nullptr, *h.folder);
        dialog.show();
        auto* name = child<QLineEdit>(&dialog, "edtCaption");
        name->clear();
        // Typing 80 characters leaves 70 in the field, which is the name's length limit.
        QTest::keyClicks(name, QString(80, 'n'));
        QCOMPARE(name->text().size(), 70);
        test::saveScreenshot(&dialog, "folder-properties");
    }

    // OK with a name the local server's addresses cannot carry says why
    // and keeps the dialog open; a name they can carry closes it.
    void folderNameWithSlashIsRefused() {
        ProjectHome h;
        TdlgFolderProp dialog(nullptr, *h.folder);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* name = child<QLineEdit>(&dialog, "edtCaption");
        // A name containing "/" is refused on OK.
        name->setText("my/site");
        QStringList boxes;
        QTimer look;
        // The refusal box is modal and opens inside the click below. Polling every 5 ms finds it,
        // records its text and closes it with OK so that the click can return.
        connect(&look, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks without a visible message box do nothing, for example while the dialog itself
            // is the active modal widget.
            if (!box || !box->isVisible()) return;
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        look.start(5);
        QTest::mouseClick(child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
        QCOMPARE(boxes, QStringList{gui::FolderNameRefusedText()});
        // The dialog is still open, and its result is still Rejected, its value before any accept.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        name->setText("my site");
        QTest::mouseClick(child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
        // A name with a blank is accepted and the dialog closes with Accepted.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Name(), QString("my site"));
        // Still one box, so the accepted name raised no message. The polling timer runs on until
        // the end of the function.
        QCOMPARE(boxes.size(), 1);
    }

    // ---- Options ----

    void optionReachesSettings_data() {
        // Steps in the Options dialog.
        QTest::addColumn<QString>("steps");
        // The name of the value in the settings file.
        QTest::addColumn<QString>("value");
        // The stored value as text. A number is compared in decimal, and "%1" stands for the home
        // path.
        QTest::addColumn<QString>("stored");
        QTest::newRow("connections") << "edtOChanels=4" << "HTTPCount" << "4";
        // Seconds are stored in milliseconds: 60 gives 60000.
        QTest::newRow("time-out in seconds") << "edtOTimeout=60" << "TimeOut" << "60000";
        QTest::newRow("pause") << "edtOPause=3" << "Pause" << "3";
        // The retry count is stored only while its box is checked. Unchecking it stores 0, even
        // with 7 in the field.
        QTest::newRow("retries limited") << "cbRetries=1;edtORetries=7" << "ConnRetries" << "7";
        QTest::newRow("retries unlimited") << "cbRetries=1;edtORetries=7;cbRetries=0" << "ConnRetries" << "0";
        // Hours are stored as seconds: 12 × 3600 = 43200.
        QTest::newRow("transfer deadline in hours") << "edtOTransferDeadline=12" << "TransferDeadline" << "43200";
        QTest::newRow("no transfer deadline") << "edtOTransferDeadline=0" << "TransferDeadline" << "0";
        // 1000 hours is more than the field allows, so the maximum kMaxTransferDeadlineHours is
        // stored, converted to seconds.
        QTest::newRow("deadline beyond the timer's reach")
            << "edtOTransferDeadline=1000" << "TransferDeadline" << QString::number(kMaxTransferDeadlineHours * 3600);
        QTest::newRow("largest file of unknown size") << "edtOUnsizedLimit=512" << "UnsizedLimit" << "512";
        QTest::newRow("no bound for unknown sizes") << "edtOUnsizedLimit=0" << "UnsizedLimit" << "0";
        QTest::newRow("bandwidth limit") << "edtOLimitRate=250" << "LimitRate" << "250";
        QTest::newRow("no bandwidth limit") << "edtOLimitRate=0" << "LimitRate" << "0";
        QTest::newRow("pages rendered at once") << "seRenderHelpers=5" << "RenderHelpers" << "5";
        // 40 is above the field's maximum and 1 below its minimum, so 16 and 5 are stored.
        QTest::newRow("renderers beyond the field") << "seRenderHelpers=40" << "RenderHelpers" << "16";
        QTest::newRow("time per rendered page") << "seRenderDeadline=45" << "RenderDeadline" << "45";
        QTest::newRow("time per page below the field") << "seRenderDeadline=1" << "RenderDeadline" << "5";
        QTest::newRow("server off") << "cbHTTPStart=0" << "HTTPStart" << "0";
        QTest::newRow("server port") << "edtOHTTPPort=8800" << "HTTPPort" << "8800";
        QTest::newRow("user agent from the list") << "rbUA1=1;cbUAgent=4" << "UAgent" << "Mozilla/4.5 [en] (WinNT; I)";
        // List entry 8 stores an empty user agent.
        QTest::newRow("anonymous") << "rbUA1=1;cbUAgent=8" << "UAgent" << "";
        QTest::newRow("user agent typed") << "rbUA2=1;edtUAgent=Probe/2" << "UAgent" << "Probe/2";
        QTest::newRow("proxy type") << "node:2;radio:ProxyTypeBox:2" << "ProxyType" << "2";
        QTest::newRow("proxy address") << "node:2;radio:ProxyTypeBox:1;ProxyAddrEdit=" + QString(60, 'p') << "ProxyAddr"
                                       << QString(50, 'p');
        QTest::newRow("proxy port") << "node:2;radio:ProxyTypeBox:1;ProxyPortEdit=3128" << "ProxyPort" << "3128";
        QTest::newRow("proxy user, hidden") << "node:2;radio:ProxyTypeBox:1;HTTPAuthUEdit=AB" << "HTTPUser"
                                            << QString::fromStdString(EncodeHiddenText("AB"));
        QTest::newRow("proxy password, hidden") << "node:2;radio:ProxyTypeBox:1;HTTPAuthPEdit=pw" << "HTTPPass"
                                                << QString::fromStdString(EncodeHiddenText("pw"));
        QTest::newRow("ftp proxy type") << "node:3;radio:rgFTPProxy:3" << "FTPProxy" << "3";
        QTest::newRow("ftp proxy address") << "node:3;radio:rgFTPProxy:1;edtFTPPrxAddr=gw.example" << "FTPPrxAddr" << "gw.example";
        QTest::newRow("ftp proxy port") << "node:3;radio:rgFTPProxy:1;edtFTPPrxPort=2121" << "FTPPrxPort" << "2121";
        QTest::newRow("passive ftp") << "node:3;cbPPASV=1" << "FTPPasv" << "1";
        // Stored as "Caption=file" with an "x" added to mark the entry as on, and a CR LF after
        // each line.
        QTest::newRow("browser added") << "node:5;edtOBrCaption=Web;edtOBrFile=/usr/bin/web;click:btnOBrAdd" << "Browsers"
                                       << "Web=/usr/bin/webx\r\n";
        // Unchecking the entry stores "o" in place of "x".
        QTest::newRow("viewer switched off") << "node:6;edtOBrCaption=V;edtOBrFile=/v;click:btnOBrAdd;item:bxOToolsList:0=0"
                                             << "Viewers" << "V=/vo\r\n";
        QTest::newRow("editor removed") << "node:7;edtOBrCaption=E;edtOBrFile=/e;click:btnOBrAdd;row:bxOToolsList=0;"
                                           "click:btnOBrRemove"
                                        << "Editors" << "";
        QTest::newRow("map mode") << "node:8;radio:rgMapMode:1" << "MapMode" << "1";
        QTest::newRow("auto-save") << "node:8;bxAutoSave=1;edtAutoSave=12" << "iAutoSave" << "12";
        // bAutoSave is a separate value from the interval in iAutoSave.
        QTest::newRow("auto-save off") << "node:8;bxAutoSave=0" << "bAutoSave" << "0";
        QTest::newRow("tools window") << "node:8;cbShowMode=2" << "ShowMode" << "2";
        QTest::newRow("confirm delete") << "node:8;cbACDelete=0" << "ConfirmDel" << "0";
        QTest::newRow("confirm exit") << "node:8;cbACExit=1" << "ConfirmExit" << "1";
        QTest::newRow("tray") << "node:8;cbTray=1" << "SysTray" << "1";
        QTest::newRow("splash") << "node:8;cbASplash=0" << "Splash Window" << "0";
        QTest::newRow("double-click") << "node:8;radio:rgDblClkAction:1" << "DblClkAction" << "1";
        // The directory gets a "/" added at the end.
        QTest::newRow("directory gets its slash") << "node:9;edtODirectory=%1/dl" << "PathPrefix" << "%1/dl/";
        QTest::newRow("disk space") << "node:10;edtDSLimit=250" << "DiskSpace" << "250";
        QTest::newRow("kept connections") << "node:11;cbKeepAlive=1" << "KeepAlive" << "1";
        // The "; " in this value stays inside the step, because splitSteps does not split at a ";"
        // followed by a blank.
        QTest::newRow("trusted hosts") << "node:11;edtTrustedHosts=a.example; b.example" << "TrustedHosts"
                                       << "a.example; b.example";
    }

    void optionReachesSettings() {
        QFETCH(QString, steps);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        ProjectHome h;
        const QString home = QString::fromStdString(h.home.path());
        // The same "%1" replacement as in the expected value, so the directory row compares paths
        // under this test's home.
        answerNextDialog("btnOK", steps.contains("%1") ? steps.arg(home) : steps);
        // The null engine means the new settings are applied to no running download.
        QVERIFY(EditOptions(nullptr, h.session, nullptr));
        QVERIFY(h.session.SaveChanges());
        const Stored got = storedSetting(h.home.file("registry.reg"), value.toStdString());
        const QString expected = stored.contains("%1") ? stored.arg(home) : stored;
        Registry reg(h.home.file("registry.reg"));
        // Data types are read from the saved file. An integer value is compared through its number
        // and a string through its text.
        const bool number = reg.OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, false)->GetDataType(value.toStdString()) ==
                            RegDataType::Integer;
        // A missing value gives -1 or "<missing>", neither of which matches an expected value.
        QCOMPARE(number ? QString::number(got.number) : QString::fromStdString(got.text), expected);
    }

    void storedOptionShows_data() {
        QTest::addColumn<QString>("registry");
        QTest::addColumn<QString>("shows");
        // 0xafc8 is 45000 milliseconds, shown as 45 seconds.
        QTest::newRow("time-out in seconds") << "\"TimeOut\"=dword:0000afc8" << "edtOTimeout=45";
        // No retry limit is stored as 0. It shows an unchecked box with 10 in the field.
        QTest::newRow("no retry limit starts at 10") << "\"ConnRetries\"=dword:00000000" << "cbRetries=0;edtORetries=10";
        QTest::newRow("retry limit") << "\"ConnRetries\"=dword:00000004" << "cbRetries=1;edtORetries=4";
        // An empty row shows the defaults: a deadline of 6 hours and 4096 MB.
        QTest::newRow("transfer bounds by default") << "" << "edtOTransferDeadline=6;edtOUnsizedLimit=4096";
        // 0x1518 is 5400 seconds, 90 minutes, which is shown rounded up to 2 hours.
        QTest::newRow("deadline of 90 minutes shows 2 hours, no bound")
            << "\"TransferDeadline\"=dword:00001518\r\n\"UnsizedLimit\"=dword:00000000"
            << "edtOTransferDeadline=2;edtOUnsizedLimit=0";
        // 0x3c is 60 seconds. Rounding up gives 1 hour, not 0, which would read as no deadline.
        QTest::newRow("a minute's deadline is still one") << "\"TransferDeadline\"=dword:0000003c"
                                                          << "edtOTransferDeadline=1";
        QTest::newRow("renderers by default") << "" << "seRenderHelpers=2;seRenderDeadline=20";
        QTest::newRow("bandwidth limit") << "\"LimitRate\"=dword:000000c8" << "edtOLimitRate=200";
        QTest::newRow("no bandwidth limit by default") << "" << "edtOLimitRate=0";
        QTest::newRow("renderers stored") << "\"RenderHelpers\"=dword:00000004\r\n\"RenderDeadline\"=dword:0000003c"
                                          << "seRenderHelpers=4;seRenderDeadline=60";
        QTest::newRow("user agent of the list") << "\"UAgent\"=\"Mozilla/4.5 [en] (WinNT; I)\""
                                                << "rbUA1=1;cbUAgent=4;edtUAgent=Mozilla/4.5 [en] (WinNT; I)";
        QTest::newRow("user agent of its own") << "\"UAgent\"=\"Probe/2\"" << "rbUA2=1;edtUAgent=Probe/2";
        QTest::newRow("anonymous") << "\"UAgent\"=\"\"" << "rbUA1=1;cbUAgent=8";
        // 0xc38 is port 3128.
        QTest::newRow("proxy") << "\"ProxyType\"=dword:00000002\r\n\"ProxyPort\"=dword:00000c38"
                               << "node:2;radio:ProxyTypeBox:2;ProxyPortEdit=3128";
        // A browser line without an "x" or "o" at the end shows as on.
        QTest::newRow("browser line without its final character")
            << "\"Browsers\"=\"Web=/usr/bin/web\"" << "node:5;list:bxOToolsList=Web+";
        QTest::newRow("browser switched off") << "\"Browsers\"=\"Web=/usr/bin/webo\"" << "node:5;list:bxOToolsList=Web-";
        QTest::newRow("kept connections, trusted hosts") << "\"KeepAlive\"=dword:00000001\r\n\"TrustedHosts\"=\"h.example\""
                                                         << "node:11;cbKeepAlive=1;edtTrustedHosts=h.example";
    }

    void storedOptionShows() {
        QFETCH(QString, registry);
        QFETCH(QString, shows);
        test::TempHome home;
        // Writes a settings file in registry export form before the session starts, so that Start
        // reads these values.
        QVERIFY(test::writeAll(home.file("registry.reg"),
                               ("Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n" + registry + "\r\n")
                                   .toUtf8()));
        // Declared after the home, so it starts with the file just written.
        ProgramSession session;
        session.Start();
        TdlgOptions dialog(nullptr, session);
        dialog.show();
        checkShown(&dialog, shows);
    }

    // OK without changes stores what was loaded: the browser line gets its
    // "x", the rest of the file stays as it was (transfer bounds the fields
    // show rounded or clamped included).
    void optionsOkAndCancel() {
        test::TempHome home;
        // A browser line without its mark, no retry limit, a deadline that displays rounded, the
        // largest dword as the size bound, and a render time below the field's minimum of 5.
        QVERIFY(test::writeAll(home.file("registry.reg"),
                               "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n"
                               "\"Browsers\"=\"Web=/usr/bin/web\"\r\n\"ConnRetries\"=dword:00000000\r\n"
                               "\"TransferDeadline\"=dword:00001518\r\n\"UnsizedLimit\"=dword:7fffffff\r\n"
                               "\"RenderDeadline\"=dword:00000002\r\n"));
        ProgramSession session;
        session.Start();
        // Saved once before the dialog, so that the comparison after Cancel starts from the
        // session's own output, not from the hand-written file.
        QVERIFY(session.SaveChanges());
        const QByteArray before = test::readAll(home.file("registry.reg"));
        // Cancel also has to undo Auto Detect's additions to the browser list.
        answerNextDialog("btnCancel", "edtOChanels=3;edtOTransferDeadline=1;edtOUnsizedLimit=10;seRenderHelpers=5;"
                                      "node:5;click:btnADetect;node:8;cbTray=1;node:11;cbKeepAlive=1");
        QVERIFY(!EditOptions(nullptr, session, nullptr));
        QVERIFY(session.SaveChanges());
        // After Cancel the file must be unchanged byte for byte.
        QCOMPARE(test::readAll(home.file("registry.reg")), before);

        // OK after only visiting the browsers page.
        answerNextDialog("btnOK", "node:5");
        QVERIFY(EditOptions(nullptr, session, nullptr));
        QVERIFY(session.SaveChanges());
        // The loaded line comes back with its "x" mark and a CR LF.
        QCOMPARE(storedSetting(home.file("registry.reg"), "Browsers").text, std::string("Web=/usr/bin/webx\r\n"));
        QCOMPARE(storedSetting(home.file("registry.reg"), "ConnRetries").number, 0);
        // Bounds shown rounded (90 minutes as 2 hours) or clamped to the field stay as they were stored.
        QCOMPARE(storedSetting(home.file("registry.reg"), "TransferDeadline").number, 5400);
        // 0x7fffffff is larger than the field can show, but the stored value is kept.
        QCOMPARE(storedSetting(home.file("registry.reg"), "UnsizedLimit").number, 0x7fffffff);
        // 2 is below the field's minimum of 5, yet stays 2 because the field was never changed.
        QCOMPARE(storedSetting(home.file("registry.reg"), "RenderDeadline").number, 2);
    }

    // The running engine takes the new connection count, and the local web
    // server moves to the new port; the same port leaves it alone.
    void applyingReachesEngineAndServer() {
        ProjectHome h;
        // An engine started with the current connection count. EditOptions receives it so that OK
        // applies the new count to it.
        TQueueManager engine(Params.HTTPCount);
        // Ports the system gives out now, let go just before the server binds them.
        auto systemPort = [] { return test::HeldPort(true).port(); };
        // Each HeldPort gives a port that is free now and releases it when the temporary goes
        // away, before the server binds it.
        const quint16 first = systemPort();
        // Loops until the second port differs from the first, so a move to a new port can be told
        // apart.
        quint16 second = systemPort();
        while (second == first) second = systemPort();
        // The server takes its port from Params when it starts.
        Params.HTTPPort = first;
        QVERIFY(StartWebServer(std::make_shared<TMainThreadTreeGate>(h.session.tree())));
        QCOMPARE(ServerPort(), int(first));
        answerNextDialog("btnOK", "edtOChanels=3");
        // This OK changes only the connection count. The engine then has three clients and the
        // server keeps its port.
        QVERIFY(EditOptions(nullptr, h.session, &engine));
        QCOMPARE(engine.ClientCount(), 3);
        QCOMPARE(ServerPort(), int(first));
        // Changing the port on OK restarts the server on the new port.
        answerNextDialog("btnOK", "edtOHTTPPort=" + QString::number(second));
        QVERIFY(EditOptions(nullptr, h.session, &engine));
        QCOMPARE(ServerPort(), int(second));
        // Stops the server, since it runs beyond this test function.
        StopWebServer();
    }

    // Checking "Use MS IE cookies" while the system's cookies are off asks
    // to switch them on: Yes writes 1 in the value's own type, No unchecks.
    void cookieQuestion_data() {
        // The cookie value's type and data, written as they would appear in a registry export.
        QTest::addColumn<QString>("value");
        // The button text to click, with "&" removed.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("checked");
        // A number stays a number and a string stays a string: each gets 1 written in its own
        // form.
        QTest::newRow("number, yes") << "dword:00000000" << "Yes" << "dword:00000001" << true;
        QTest::newRow("text, yes") << "\"0\"" << "Yes" << "\"1\"" << true;
        // No leaves the binary value unchanged and unchecks the box.
        QTest::newRow("binary, no") << "hex:00,00,00,00" << "No" << "hex:00,00,00,00" << false;
    }

    void cookieQuestion() {
        QFETCH(QString, value);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        QFETCH(bool, checked);
        test::TempHome home;
        // The system's cookie setting lives under this key, not under the program's own settings
        // key.
        const QString key = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n";
        QVERIFY(test::writeAll(home.file("registry.reg"),
                               ("Windows Registry Editor Version 5.00\r\n\r\n" + key + "\"AllowCookies\"=" + value + "\r\n")
                                   .toUtf8()));
        ProgramSession session;
        session.Start();
        TdlgOptions dialog(nullptr, session);
        dialog.show();
        QString asked;
        // The question appears modally during the click below, so the answer is set up first.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            asked = box->windowTitle() + ": " + box->text();
            // Button texts may hold "&" for keyboard shortcuts, so it is removed before comparing.
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == answer) b->click();
        });
        userClick(child<QCheckBox>(&dialog, "cbIECookies"));
        QCOMPARE(asked, QString("Confirmaton: Cookies are currently disabled in your system. Do you want to enable them?"));
        QCOMPARE(child<QCheckBox>(&dialog, "cbIECookies")->isChecked(), checked);
        // Saves the registry directly, without the session, because only the system's cookie value
        // is checked.
        QVERIFY(session.registry().Save());
        const QByteArray file = test::readAll(home.file("registry.reg"));
        QVERIFY2(file.contains(("\"AllowCookies\"=" + after).toUtf8()), file.constData());
    }

    // The window's Options command reaches its engine.
    void windowOptionsCommand() {
        test::TempHome home;
        ProgramSession session;
        session.Start();
        TMainForm form(session);
        // Both commands must be enabled in a fresh window before triggering them means anything.
        QVERIFY(form.actions().miVOptions->isEnabled());
        QVERIFY(form.actions().miFDProperties->isEnabled());
        answerNextDialog("btnOK", "edtOChanels=2");
        // trigger() opens the dialog modally and returns after the timer has clicked OK.
        form.actions().miVOptions->trigger();
        QCOMPARE(form.engine().ClientCount(), 2);
        // The new count goes to the global settings as well as the engine.
        QCOMPARE(Params.HTTPCount, 2);
    }

    // The Projects tab's Properties and New open these dialogs in the window.
    void windowProjectCommands() {
        test::TempHome home;
        ProgramSession session;
        session.Start();
        TMainForm form(session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const MainActions& a = form.actions();
        answerNextDialog("btnOK", "edtCaption=Docs;edtURL=http://example.org/docs/");
        // The default New command opens the Project dialog. Its OK adds the Project somewhere in
        // the tree.
        a.tbNew->trigger();
        TDClass* made = nullptr;
        // Searches every folder for the Project named Docs, so the test does not depend on which
        // folder New used.
        for (const auto& folder : session.tree().Folders)
            folder->ForEachNode([&made](TDVClass& node) {
                if (auto* p = dynamic_cast<TDClass*>(&node); p && p->Caption == "Docs") made = p;
            });
        QVERIFY(made);
        QCOMPARE(made->URL, std::string("http://example.org/docs/"));
        QVERIFY(a.miFProperties->isEnabled());  // the new Project is selected
        answerNextDialog("btnOK", "edtCaption=Renamed");
        a.miFProperties->trigger();
        QCOMPARE(made->Caption, std::string("Renamed"));
        // Cancel keeps the name from the previous OK.
        answerNextDialog("btnCancel", "edtCaption=Not kept");
        a.miFProperties->trigger();
        QCOMPARE(made->Caption, std::string("Renamed"));
    }

    // Auto Detect adds each browser found once, however often it runs.
    void autoDetectAddsEachBrowserOnce() {
        test::TempHome home;
        // An empty temporary directory becomes the only entry of PATH, so detection can find only
        // the script written here.
        QTemporaryDir bin;
        const QString browser = bin.path() + "/firefox";
        QVERIFY(test::writeAll(browser.toStdString(), "#!/bin/sh\n"));
        // Execute permission is what makes the script count as a program found on the search path.
        QFile::setPermissions(browser, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        ProgramSession session;
        session.Start();
        TdlgOptions dialog(nullptr, session);
        // Runs twice. The second run must not add another line for the same file.
        dialog.DetectBrowsers();
        dialog.DetectBrowsers();
        // PATH is restored before the checks, so a failing check does not leave it changed for
        // later tests.
        qputenv("PATH", oldPath);
        int found = 0;
        // Counts the list lines that contain the script's path. Exactly one means a single entry.
        for (const std::string& line : dialog.ToolList(0)) found += QString::fromStdString(line).contains(browser);
        QCOMPARE(found, 1);
        // The detected browser is added switched on, so its line ends with "x".
        QVERIFY(QString::fromStdString(dialog.ToolList(0).back()).endsWith('x'));
    }

    // The transfer bounds and the renderers' fields are named by their
    // labels, units included, and a bound of 0 reads "None" rather than a
    // deadline of no time at all.
    void transferBoundFields() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("registry.reg"),
                               "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n"
                               "\"TransferDeadline\"=dword:00000000\r\n"));
        ProgramSession session;
        session.Start();
        TdlgOptions dialog(nullptr, session);
        dialog.show();
        auto* deadline = child<QSpinBox>(&dialog, "edtOTransferDeadline");
        auto* unsized = child<QSpinBox>(&dialog, "edtOUnsizedLimit");
        QCOMPARE(deadline->accessibleName(), QString("Transfer deadline (hours)"));
        QCOMPARE(unsized->accessibleName(), QString("Largest file of unknown size (MB)"));
        QCOMPARE(child<QSpinBox>(&dialog, "seRenderHelpers")->accessibleName(), QString("Pages rendered at once"));
        QCOMPARE(child<QSpinBox>(&dialog, "seRenderDeadline")->accessibleName(),
                 QString("Time allowed per page (seconds)"));
        QCOMPARE(deadline->text(), QString("None"));
        // With no stored value the size bound shows its default of 4096.
        QCOMPARE(unsized->text(), QString("4096"));
    }

    void optionPagesScreenshots() {
        test::TempHome home;
        ProgramSession session;
        session.Start();
        // One browser on and one off, so the tools page shows both states.
        session.window().Browsers = {"Firefox=/usr/bin/firefoxx", "Chromium=/usr/bin/chromiumo"};
        // The directory page then shows a path inside the temporary home.
        Params.PathPrefix = home.path() + "/";
        TdlgOptions dialog(nullptr, session);
        dialog.show();
        // The same walk as for Project pages: nodes up to onSecure, skipping group nodes that move
        // on to a child.
        for (int node = 0; node <= onSecure; ++node) {
            dialog.SelectNode(node);
            if (dialog.CurrentIndex() != node) continue;
            QCoreApplication::processEvents();  // the caption bar's new layout
            test::saveScreenshot(&dialog, qPrintable(QString("options-%1").arg(node, 2, 10, QChar('0'))));
        }
    }

    // ---- Templates ----

    // With three templates and the second the default, removing the first
    // keeps the same default; removing the default when it is last makes
    // the new last one the default. The file says so after a save.
    void templatesRemoveAndDefault() {
        ProjectHome h;
        // Templates and the default are global. Clearing them keeps templates from earlier tests
        // out of this one.
        ClearTemplates();
        for (const char* caption : {"One", "Two", "Three"}) {
            auto t = std::make_unique<TDClass>();
            t->ResetToDefaults();
            t->Caption = caption;
            Templates.push_back(std::move(t));
        }
        // The default starts as index 1, "Two".
        SetDefaultTemplate(1);
        TdlgTemplates dialog(nullptr, h.session.window(), false);
        dialog.show();
        auto* list = child<QListWidget>(&dialog, "lvTemplates");
        list->setCurrentRow(0);
        QTest::mouseClick(child<QPushButton>(&dialog, "btnRemove"), Qt::LeftButton);
        // With row 0 gone, "Two" is now at index 0, so the default index follows it there.
        QCOMPARE(DTemplateIndex, 0);
        QCOMPARE(DefaultTemplate->Caption, std::string("Two"));
        list->setCurrentRow(1);
        // Makes "Three" the default, which is the last one, so that removing it tests the other
        // rule.
        QTest::mouseClick(child<QPushButton>(&dialog, "btnDefault"), Qt::LeftButton);
        QCOMPARE(DefaultTemplate->Caption, std::string("Three"));
        QTest::mouseClick(child<QPushButton>(&dialog, "btnRemove"), Qt::LeftButton);
        // After the last template, which was the default, is removed, the new last one, "Two",
        // becomes the default.
        QCOMPARE(DefaultTemplate->Caption, std::string("Two"));
        // With one template left, Remove is disabled.
        QVERIFY(!child<QPushButton>(&dialog, "btnRemove")->isEnabled());  // the last one stays
        test::saveScreenshot(&dialog, "templates-editor");
        QVERIFY(h.session.SaveChanges());
        // The save must write only the remaining template.
        const QByteArray file = test::readAll(h.home.file("Template.dat"));
        QVERIFY2(file.contains("Caption=Two") && !file.contains("Caption=One") && !file.contains("Caption=Three"),
                 file.constData());
    }

    // New..., edited in template mode, joins the list; Cancel leaves it;
    // Reset keeps the name; a renamed item renames its template; a copied
    // template pastes as a new one.
    void templatesEditing() {
        ProjectHome h;
        ClearTemplates();
        auto t = std::make_unique<TDClass>();
        t->ResetToDefaults();
        // An empty name, so that opening the dialog has to give it one.
        t->Caption = "";
        Templates.push_back(std::move(t));
        SetDefaultTemplate(0);
        TdlgTemplates dialog(nullptr, h.session.window(), false);
        dialog.show();
        // The dialog fills the empty name in with "Template" and its index.
        QCOMPARE(Templates[0]->Caption, std::string("Template 0"));
        QCOMPARE(dialog.windowTitle(), QString("Templates Editor"));
        auto* list = child<QListWidget>(&dialog, "lvTemplates");

        answerNextDialog("btnCancel", "edtCaption=Gone");
        // NewTemplate opens the Project dialog modally. Cancel here must not add a template.
        dialog.NewTemplate();
        QCOMPARE(Templates.size(), size_t(1));
        // Node 15 is the page that holds the scripts box.
        answerNextDialog("btnOK", "edtCaption=Deep;edtLev=4;node:15;cbRenderScripts=1");
        dialog.NewTemplate();
        QCOMPARE(Templates.size(), size_t(2));
        QCOMPARE(Templates[1]->Caption, std::string("Deep"));
        QCOMPARE(Templates[1]->Lev, 4);
        QVERIFY(Templates[1]->RenderScripts);
        // The new template is selected.
        QCOMPARE(list->currentRow(), 1);

        // A changed extension list, so that Reset can be seen to restore the factory one.
        Templates[1]->FileTypes[ftText].Exts = ".only";
        dialog.ResetSelected();
        QCOMPARE(Templates[1]->Caption, std::string("Deep"));
        QCOMPARE(Templates[1]->FileTypes[ftText].Exts, FactoryExtensions(ftText));

        // Editing the list item's text renames the template under it.
        list->item(1)->setText("Renamed");
        QCOMPARE(Templates[1]->Caption, std::string("Renamed"));

        dialog.CopySelected();
        // Copy puts the template on the clipboard as object text starting with "[Object]".
        QVERIFY(QApplication::clipboard()->text().startsWith("[Object]"));
        dialog.PasteTemplates();
        QCOMPARE(Templates.size(), size_t(3));
        QCOMPARE(Templates[2]->Caption, std::string("Renamed"));
        // A folder object (Type=1) on the clipboard is not pasted as a template.
        QApplication::clipboard()->setText("[Object]\r\nType=1\r\nText=A folder\r\nCount=0\r\n");
        dialog.PasteTemplates();
        QCOMPARE(Templates.size(), size_t(3));  // a folder is no template
    }

    // New mode: "Project" gives the default template, "Folder" none, a
    // template itself; Cancel nothing.
    void newModeChoice() {
        ProjectHome h;
        ClearTemplates();
        for (const char* caption : {"Plain", "Deep"}) {
            auto t = std::make_unique<TDClass>();
            t->ResetToDefaults();
            t->Caption = caption;
            Templates.push_back(std::move(t));
        }
        SetDefaultTemplate(0);
        // The third argument opens the dialog in New mode, which hides btnNew.
        TdlgTemplates dialog(nullptr, h.session.window(), true);
        dialog.show();
        QVERIFY(child<QPushButton>(&dialog, "btnNew")->isHidden());
        test::saveScreenshot(&dialog, "templates-new");
        auto* standard = child<QListWidget>(&dialog, "lvStandard");
        // In New mode "Project" is preselected on the standard list.
        QCOMPARE(standard->currentItem()->text(), QString("Project"));
        dialog.accept();
        // "Project" gives the default template, compared by pointer.
        QCOMPARE(dialog.Result(), DefaultTemplate);

        TdlgTemplates folder(nullptr, h.session.window(), true);
        folder.show();
        child<QListWidget>(&folder, "lvStandard")->setCurrentRow(1);
        folder.accept();
        // Row 1, "Folder", gives no template.
        QCOMPARE(folder.Result(), nullptr);

        TdlgTemplates custom(nullptr, h.session.window(), true);
        custom.show();
        // The templates tab is chosen, and the selected template itself is returned.
        child<QTabWidget>(&custom, "pgcTemplates")->setCurrentIndex(1);
        child<QListWidget>(&custom, "lvTemplates")->setCurrentRow(1);
        userClick(child<QCheckBox>(&custom, "cbSmallIcons"));
        custom.accept();
        QCOMPARE(custom.Result(), Templates[1].get());
        // The small icons box is saved in the window settings on accept.
        QVERIFY(h.session.window().SmallIcons);
        test::saveScreenshot(&custom, "templates-new-custom");
    }
};

// Creates the application and runs every private slot as a test. The .moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestPropertyDialogs)
#include "test_property_dialogs.moc"
