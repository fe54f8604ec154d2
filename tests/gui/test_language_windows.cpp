// The language file on the real windows: a template written by the hidden
// command "Intl" (Ctrl+Alt+I) from every window, edited as a translator
// would and read back at the next start, into the main window and into a
// dialog opened later; a damaged file applied up to its damage; a file in
// an 8-bit code page.
#include "config/language_file.h"
#include "config/ui_strings.h"
#include "gui/dialogs/property_frame.h"
#include "gui/extras/language_windows.h"
#include "gui/log/log_window.h"
#include "gui/shell/main_form.h"
#include "shell/program_session.h"
#include "support/screenshot.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

using namespace quarrow;

namespace {

// The template's lines, with the line after the first one that starts with
// after replaced by a new text (a window's caption is the line after its header).
QByteArray Edited(QByteArray text, const QList<std::pair<QByteArray, QByteArray>>& changes) {
    QList<QByteArray> lines = text.split('\n');
    for (const auto& [from, to] : changes) {
        const qsizetype at = lines.indexOf(from + "\r");
        if (at < 0) qFatal("the template has no line %s", from.constData());
        lines[at] = to + "\r";
    }
    return lines.join('\n');
}

// Starts the program on the current data directory as main() does: the main
// window, then the language file.
struct Program {
    Program() {
        ResetLanguage();
        ResetUIStrings();
        session.Start();
        form = std::make_unique<gui::TMainForm>(session);
        form->LoadLanguage();
        form->show();
    }
    ~Program() { form->close(); }

    template <typename T>
    T* child(const char* name) const {
        T* found = form->findChild<T*>(name);
        if (!found) qFatal("no %s", name);
        return found;
    }
    QStringList logLines() const { return form->logWindow()->Lines(); }

    ProgramSession session;
    std::unique_ptr<gui::TMainForm> form;
};

}  // namespace

class TestLanguageWindows : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        ResetLanguage();
        ResetUIStrings();
    }

    void templateWrittenEditedAndReadBack() {
        test::TempHome home;
        QByteArray text;
        {
            Program program;
            QVERIFY(QTest::qWaitForWindowActive(program.form.get()));
            QTest::keyClick(program.form.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
            text = test::readAll(home.file("qw.int"));
            QTRY_VERIFY(program.logLines().filter("Language template written to").size() == 1);
        }
        // Every window, the dialogs made only for the template among them, and the UI strings.
        for (const char* line : {"[Intl File 4.0]", "[MainForm]", "Caption=Mirevon Quarrow 1.1 Beta 2",
                                 "btnCreate.Caption=&Download", "miDStart.Hint=Download|Download the selected Project or folder",
                                 "tbDownload.Caption=Download", "miFile.Caption=&File", "[LogWindow]", "[WndProgress]",
                                 "[wndSchedMan]", "[dlgAbout]", "tsLicense.Caption=License", "[dlgOptions]",
                                 "tvCategories.0=Connection", "rgMapMode.1=Map displays all downloaded web sites",
                                 "[dlgFolderProp]", "[dlgProp]", "[dlgTemplates]", "[FindDialog]", "[TipForm]",
                                 "Button2.Caption=Next Tip", "[dlgAddR]", "[Strings]",
                                 "Internet connection and http server settings"})
            QVERIFY2(text.contains(QByteArray(line) + "\r\n"), line);

        QVERIFY(test::writeAll(home.file("qw.int"),
                               Edited(text, {{"Caption=Mirevon Quarrow 1.1 Beta 2", "Caption=Quarrow auf Deutsch"},
                                             {"btnCreate.Caption=&Download", "btnCreate.Caption=&Laden"},
                                             {"miDStart.Hint=Download|Download the selected Project or folder",
                                              "miDStart.Hint=Laden|Das gewählte Projekt laden"},
                                             {"tbDownload.Caption=Download", "tbDownload.Caption=Laden"},
                                             {"miFile.Caption=&File", "miFile.Caption=&Datei"},
                                             {"tvCategories.0=Connection", "tvCategories.0=Verbindung"},
                                             {"gbConnection.Caption=Connection:", "gbConnection.Caption=Verbindungen:"},
                                             {"Internet connection and http server settings",
                                              "Internet-Verbindung und HTTP-Server"}})));

        Program program;
        QCOMPARE(program.form->windowTitle(), QString("Quarrow auf Deutsch"));
        auto* create = program.child<QPushButton>("btnCreate");
        QCOMPARE(create->text(), QString("&Laden"));
        QCOMPARE(create->accessibleName(), QString("Laden"));
        QCOMPARE(program.form->actions().miDStart->toolTip(), QString("Laden"));
        QCOMPARE(program.form->actions().miDStart->statusTip(), QString("Das gewählte Projekt laden"));
        QCOMPARE(program.child<QMenu>("miFile")->title(), QString("&Datei"));
        // The toolbar button keeps its text when its command is enabled or disabled.
        program.form->actions().miDStart->setEnabled(!program.form->actions().miDStart->isEnabled());
        QCOMPARE(program.child<QToolButton>("tbDownload")->text(), QString("Laden"));
        QCOMPARE(UIString(34), std::string("Internet-Verbindung und HTTP-Server"));
        test::saveScreenshot(program.form.get(), "language_main_window");

        // A dialog opened now gets the file when it is made.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<gui::PropertyFrame*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QString("dlgOptions"));
            QCOMPARE(dialog->tree()->topLevelItem(0)->text(0), QString("Verbindung"));
            QCOMPARE(dialog->hintLabel()->text(), QString("Internet-Verbindung und HTTP-Server"));
            QVERIFY(dialog->captionBar()->text().contains("Verbindung"));
            QCOMPARE(dialog->findChild<QGroupBox*>("gbConnection")->title(), QString("Verbindungen:"));
            test::saveScreenshot(dialog, "language_options_dialog");
            seen = true;
            dialog->reject();
        });
        program.form->actions().miVOptions->trigger();
        QVERIFY(seen);
    }

    // The first folder of a new data directory takes its name from the file's
    // first UI string, in the tree and in the stored database alike.
    void firstFolderNamedByTheFile() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("qw.int"), QByteArray("[Intl File 4.0]\r\nLanguage=German\r\n"
                                                               "[Strings]\r\nStandard\r\nLeer\r\n")));
        {
            Program program;
            auto* tree = program.child<QTreeView>("PrTree");
            QCOMPARE(tree->model()->rowCount(), 1);
            QCOMPARE(tree->model()->index(0, 0).data().toString(), QString("Standard"));
            QVERIFY(program.session.SaveChanges());
        }
        ResetLanguage();
        ResetUIStrings();
        QFile::remove(QString::fromStdString(home.file("qw.int")));
        Program again;  // the stored name stays without the file
        QCOMPARE(again.child<QTreeView>("PrTree")->model()->index(0, 0).data().toString(), QString("Standard"));
    }

    // Lines up to the damage are applied, none after it; the log names the line.
    void damagedFileAppliedUpToTheDamage() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("qw.int"), QByteArray("[Intl File 4.0]\r\nLanguage=German\r\n"
                                                               "[MainForm]\r\nCaption=Quarrow (de)\r\n"
                                                               "lblAddress.Caption=Adresse:\r\n"
                                                               "lblLevel.Caption=Ebene\x01:\r\n"
                                                               "btnCreate.Caption=&Laden\r\n"
                                                               "[Strings]\r\nStandard\r\n")));
        Program program;
        QCOMPARE(program.form->windowTitle(), QString("Quarrow (de)"));
        QCOMPARE(program.child<QLabel>("lblAddress")->text(), QString("Adresse:"));
        QCOMPARE(program.child<QLabel>("lblLevel")->text(), QString("Level:"));
        QCOMPARE(program.child<QPushButton>("btnCreate")->text(), QString("&Download"));
        QCOMPARE(UIString(0), std::string("Default"));
        const QString expected = QString::fromStdString(home.file("qw.int")) + ", line 6: ";
        QTRY_VERIFY2(program.logLines().filter(expected).size() == 1, qPrintable(program.logLines().join('\n')));
    }

    // A Cyrillic translation in windows-1251, as its head names it (Charset=204).
    void fileInAnEightBitCodePage() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("qw.int"),
                               QByteArray("[Intl File 4.0]\r\nLanguage=Russian\r\nCharset=204\r\nFont=DejaVu Sans\r\n\r\n"
                                          "[mainform]\r\nCaption=\xCA\xE2\xE0\xF0\xF0\xEE\xF3\r\n"
                                          "lblAddress.Caption=\xC0\xE4\xF0\xE5\xF1:\r\n"
                                          "btnCreate.Caption=&\xC7\xE0\xE3\xF0\xF3\xE7\xE8\xF2\xFC\r\n")));
        Program program;
        QCOMPARE(program.form->windowTitle(), QString::fromUtf8("Кварроу"));
        QCOMPARE(program.child<QLabel>("lblAddress")->text(), QString::fromUtf8("Адрес:"));
        auto* create = program.child<QPushButton>("btnCreate");
        QCOMPARE(create->text(), QString::fromUtf8("&Загрузить"));
        QCOMPARE(create->font().family(), QString("DejaVu Sans"));
        QCOMPARE(LanguageCharset, 204);
        QVERIFY(program.logLines().filter("qw.int").isEmpty());
        test::saveScreenshot(program.form.get(), "language_main_window_cyrillic");
    }
};

QTEST_MAIN(TestLanguageWindows)
#include "test_language_windows.moc"
