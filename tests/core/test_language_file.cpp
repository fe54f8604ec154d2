// The language file: the walk over its lines (sections, "[Strings]", the
// character set and font lines, the edge cases of its format), reading it
// in the character set it names, where a damaged file stops, and the
// template's text.
#include "config/charsets.h"
#include "config/language_file.h"
#include "config/language_lines.h"
#include "config/language_template.h"
#include "config/ui_strings.h"
#include "platform/ascii_case.h"
#include "support/test_support.h"

#include <QtTest>

using namespace quarrow;
using namespace std::string_literals;

namespace {

// Two windows, "MainForm" and "TipForm"; records what the walk asks of them.
class RecordingWindows : public LanguageWindows {
public:
    // An empty target applies every known window; otherwise only the named one.
    explicit RecordingWindows(const QString& target) : m_target(target.toStdString()) {}

    // Matches the two window names without regard to case and logs the section with the charset
    // and font in effect at that moment, so walk rows show what each window's header saw.
    Section EnterSection(const std::string& name) override {
        // Cleared first so that after an unknown section no window name is left over from the
        // previous one.
        m_window.clear();
        for (const char* window : {"MainForm", "TipForm"}) {
            if (!EqualsNoCase(name, window)) continue;
            m_window = window;
            // Logs the canonical spelling, so "[tipform]" appears as "[TipForm ...]".
            Calls << QString("[%1 %2 %3]").arg(window).arg(LanguageCharset).arg(QString::fromStdString(LanguageFont));
            // A known window that is not the target gets OtherWindow, and its header is still
            // logged.
            return m_target.empty() || m_target == window ? Section::Apply : Section::OtherWindow;
        }
        return Section::NoWindow;
    }
    void SetWindowCaption(const std::string& text) override {
        Calls << QString::fromStdString(m_window + " caption " + text);
    }
    void SetComponentText(const std::string& component, const std::string& property,
                          const std::string& text) override {
        Calls << QString::fromStdString(m_window + " " + component + "." + property + " " + text);
    }

    // Compared as a whole, so both the order and the number of calls matter.
    QStringList Calls;

private:
    std::string m_target, m_window;
};

// Splits on '\n' only; a carriage return would stay in the line, so walk texts use bare newlines
// and CRLF files go through DecodeLanguageFile instead.
std::vector<std::string> Lines(const QString& text) {
    std::vector<std::string> lines;
    for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    return lines;
}

// Uses the string's size, so zero bytes built with the s suffix reach the decoder.
QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

}  // namespace

class TestLanguageFile : public QObject {
    Q_OBJECT
private slots:
    // The charset, font and UI strings are globals the walk changes; resetting them before each
    // test keeps one test's file from leaking into the next.
    void init() {
        ResetLanguage();
        ResetUIStrings();
    }

    void walk_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("font");

        // The Font line before any section sets the font, and a numbered item such as cbWhen.2 is
        // passed on like any property.
        QTest::newRow("caption, hint, item; fonts set per window")
            << "Font=Liberation Sans\n[MainForm]\nCaption=Quarrow (de)\nbtnCreate.Caption=&Laden\n"
               "edtAddress.Hint=Adresse|Die Adresse\ncbWhen.2=Monatlich"
            << "" << QStringList{"[MainForm 1 Liberation Sans]", "MainForm caption Quarrow (de)",
                                 "MainForm btnCreate.Caption &Laden", "MainForm edtAddress.Hint Adresse|Die Adresse",
                                 "MainForm cbWhen.2 Monatlich"}
            << 1 << "Liberation Sans";
        // "Charset=204" directly after the "[Intl File 4.0]" header is skipped together with it,
        // so the charset stays 1.
        QTest::newRow("a charset line right after the header is skipped with it")
            << "[Intl File 4.0]\nCharset=204\n[MainForm]" << "" << QStringList{"[MainForm 1 MS Sans Serif]"} << 1
            << "MS Sans Serif";
        // With the Language line between, the same line is third and sets 204.
        QTest::newRow("one line further down it counts")
            << "[Intl File 4.0]\nLanguage=Russian\nCharset=204\n[MainForm]" << ""
            << QStringList{"[MainForm 204 MS Sans Serif]"} << 204 << "MS Sans Serif";
        // A later non-numeric value sets 1 again rather than keeping the 238 before it.
        QTest::newRow("a charset that is no decimal number is 1")
            << "Charset=238\nCharset=cyrillic" << "" << QStringList{} << 1 << "MS Sans Serif";
        QTest::newRow("a blank before = is no charset or font line")
            << "Charset =204\nFont =Arial" << "" << QStringList{} << 1 << "MS Sans Serif";
        // Charset 161 from the unknown section is kept; the Charset and Font lines inside MainForm
        // change nothing.
        QTest::newRow("charset and font count in unknown sections, not in a window's")
            << "[Other]\nCharset=161\n[MainForm]\nCharset=204\nFont=Arial" << ""
            << QStringList{"[MainForm 161 MS Sans Serif]"} << 161
            << "MS Sans Serif";
        // Only # or ; as the very first character makes a comment; " #x.Caption=c" starts with a
        // blank, so its component is " #x", hence two spaces in the expected call.
        QTest::newRow("comments only with # or ; first; blanks and control characters are blank")
            << "[MainForm]\n# lblAddress.Caption=a\n;lblAddress.Caption=b\n \t\x1a\n #x.Caption=c" << ""
            << QStringList{"[MainForm 1 MS Sans Serif]", "MainForm  #x.Caption c"} << 1 << "MS Sans Serif";
        QTest::newRow("window names without regard to case")
            << "[tipform]\nCaption=Tipp" << "" << QStringList{"[TipForm 1 MS Sans Serif]", "TipForm caption Tipp"}
            << 1 << "MS Sans Serif";
        // Only the first = splits, and the dot is looked for in the name only; "Name=x" gives no
        // call.
        QTest::newRow("a value keeps everything after the first =; a dot in it belongs to it")
            << "[MainForm]\nCaption=v1.1 = neu\nlblLevel.Caption=a=b.c\nName=x" << ""
            << QStringList{"[MainForm 1 MS Sans Serif]", "MainForm caption v1.1 = neu",
                           "MainForm lblLevel.Caption a=b.c"}
            << 1 << "MS Sans Serif";
        // A line with no =, with an empty component or with an empty name is dropped.
        QTest::newRow("a line without = or without a name says nothing")
            << "[MainForm]\nbtnCreate.Caption\n.Caption=x\n=y" << "" << QStringList{"[MainForm 1 MS Sans Serif]"}
            << 1 << "MS Sans Serif";
        QTest::newRow("a section header without ] runs to the end")
            << "[MainForm\nCaption=M" << "" << QStringList{"[MainForm 1 MS Sans Serif]", "MainForm caption M"} << 1
            << "MS Sans Serif";
        // The target leaves MainForm's caption unapplied, yet its header is still entered and
        // logged.
        QTest::newRow("with a target other windows' lines are left, their fonts still set")
            << "[MainForm]\nCaption=M\n[TipForm]\nCaption=T" << "TipForm"
            << QStringList{"[MainForm 1 MS Sans Serif]", "[TipForm 1 MS Sans Serif]", "TipForm caption T"} << 1
            << "MS Sans Serif";
    }
    void walk() {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QStringList, calls);
        QFETCH(int, charset);
        QFETCH(QString, font);
        RecordingWindows windows(target);
        ApplyLanguageLines(Lines(text), windows);
        QCOMPARE(windows.Calls, calls);
        QCOMPARE(LanguageCharset, charset);
        QCOMPARE(QString::fromStdString(LanguageFont), font);
        // No [Strings] section here, so the first UI string keeps its default.
        QCOMPARE(UIString(0), DefaultUIString(0));
    }

    // "[Strings]" replaces by position, whatever the target; blank lines take
    // no entry, a line starting with a blank is text, and past 60 lines append.
    void uiStringsByPosition() {
        // Positions: "Standard" is 0, the blank line takes none, " #Leer" is 1 despite its #, and
        // "not=a key" is 2 as plain text.
        QString text = "[MainForm]\nCaption=M\n[Strings]\nStandard\n\n #Leer\nnot=a key";
        RecordingWindows windows("TipForm");
        ApplyLanguageLines(Lines(text), windows);
        QCOMPARE(UIString(0), std::string("Standard"));
        QCOMPARE(UIString(1), std::string(" #Leer"));
        QCOMPARE(UIString(2), std::string("not=a key"));
        QCOMPARE(UIString(3), DefaultUIString(3));
        // The TipForm target does not stop the [Strings] lines, while MainForm's caption is left.
        QCOMPARE(windows.Calls, QStringList{"[MainForm 1 MS Sans Serif]"});

        ResetUIStrings();
        text = "[Strings]";
        // i runs from 0 to kUIStringCount inclusive, one line more than kUIStringCount; the
        // expected size 61 shows that last line appended.
        for (int i = 0; i <= kUIStringCount; ++i) text += QString("\nText %1").arg(i);
        // The line after the lower-case "[strings]" header must not make the list grow.
        text += "\n[strings]\nnot a UI string";
        ApplyLanguageLines(Lines(text), windows);
        QCOMPARE(UIStrings.size(), size_t(61));
        QCOMPARE(UIString(59), std::string("Text 59"));
        QCOMPARE(UIString(60), std::string("Text 60"));
        // Applied again (the next dialog), the 61st entry is replaced, not added twice.
        ApplyLanguageLines(Lines(text), windows);
        QCOMPARE(UIStrings.size(), size_t(61));
    }

    void itemNumbers() {
        QCOMPARE(LanguageItemNumber("0"), 0);
        QCOMPARE(LanguageItemNumber("12"), 12);
        // Only plain decimal digits that fit count: empty text, signs, a leading blank, letters
        // and an eleven-digit value give -1.
        for (const char* notNumber : {"", "-1", "+1", "1a", " 1", "Caption", "99999999999"})
            QCOMPARE(LanguageItemNumber(notNumber), -1);
    }

    // The file is read in the character set its head names.
    void characterSets_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("caption");

        // CRLF line ends are split off, so the caption carries no carriage return, and Charset=204
        // on the third line counts.
        QTest::newRow("Cyrillic, windows-1251 (204)")
            << Bytes("[Intl File 4.0]\r\nLanguage=Russian\r\nCharset=204\r\n[MainForm]\r\nCaption=\xCF\xF0\xEE\xE5\xEA\xF2\r\n")
            << QString::fromUtf8("Проект");
        QTest::newRow("Central European, windows-1250 (238)")
            << Bytes("Charset=238\n[MainForm]\nCaption=\x8F\xF3\xB3w\n") << QString::fromUtf8("Źółw");
        QTest::newRow("Greek, windows-1253 (161)") << Bytes("Charset=161\n[MainForm]\nCaption=\xC1\xF1\xF7\xE5\xDF\xEF\n")
                                                  << QString::fromUtf8("Αρχείο");
        QTest::newRow("Japanese, Shift JIS (128)")
            << Bytes("Charset=128\n[MainForm]\nCaption=\x83\x74\x83\x40\x83\x43\x83\x8B\n")
            << QString::fromUtf8("ファイル");
        QTest::newRow("the default set: UTF-8") << Bytes("[MainForm]\nCaption=Fichier \xC3\xA9t\xC3\xA9\n")
                                                << QString::fromUtf8("Fichier été");
        // Without any valid UTF-8 sequence the default falls back to windows-1252.
        QTest::newRow("the default set without any UTF-8 sequence: windows-1252")
            << Bytes("[MainForm]\nCaption=Fichier \xE9t\xE9 \x80\n") << QString::fromUtf8("Fichier été €");
        // A byte-order mark decides UTF-8 even though the head names 204.
        QTest::newRow("a UTF-8 mark wins over the head")
            << Bytes("\xEF\xBB\xBF" "Charset=204\n[MainForm]\nCaption=\xD0\x9F\n") << QString::fromUtf8("П");
        // Charset 2 has no code page here, yet text that is only ASCII still reads.
        QTest::newRow("a set Quarrow has no code page for still reads ASCII")
            << Bytes("Charset=2\n[MainForm]\nCaption=Plain\n") << QString("Plain");
    }
    void characterSets() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, caption);
        // The file name appears only in messages; an empty Problem means the whole file was read.
        const LanguageFileRead read = DecodeLanguageFile(bytes.toStdString(), "qw.int");
        QCOMPARE(QString::fromStdString(read.Problem), QString());
        RecordingWindows windows("");
        ApplyLanguageLines(read.Lines, windows);
        QVERIFY2(windows.Calls.contains("MainForm caption " + caption), qPrintable(windows.Calls.join('|')));
    }

    // A damaged file is read up to the line before the damage; the message names the file and line.
    void damagedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("stoppedAt");
        QTest::addColumn<QString>("why");
        const std::string head = "[Intl File 4.0]\r\nLanguage=X\r\n";
        QTest::newRow("NUL bytes") << Bytes(head + "[MainForm]\r\nCaption=A\r\nlblLevel.Caption=B\0\0\0\r\nX.Caption=C\r\n"s)
                                   << 5 << "it holds a NUL byte";
        QTest::newRow("a broken UTF-8 sequence") << Bytes(head + "[MainForm]\r\nCaption=\xC3\xA9\r\nlblLevel.Caption=\xC3(\r\n")
                                                 << 5 << "it is not UTF-8 text";
        QTest::newRow("a Shift JIS character cut off at the line end")
            << Bytes("Charset=128\n[MainForm]\nCaption=\x83\x74\nlblLevel.Caption=\x83\n") << 4 << "it is not windows-31j text";
        QTest::newRow("a byte windows-1251 has no letter for")
            << Bytes("Charset=204\n[MainForm]\nCaption=\xCF\nlblLevel.Caption=\x98\n") << 4
            << "no character of the file's character set";
        QTest::newRow("a control character inside a line")
            << Bytes(head + "[MainForm]\r\nCaption=A\r\nlblLevel.Caption=B\x01\r\n") << 5 << "control character 0x01";
        // Unlike the Charset=2 row, non-ASCII bytes in a set with no code page count as damage.
        QTest::newRow("non-ASCII text in a set Quarrow does not read")
            << Bytes("Charset=130\n[MainForm]\nCaption=A\nlblLevel.Caption=\xB0\xA1\n") << 4
            << "character set 130 (\"Charset=\") is not one Quarrow reads";
    }
    void damagedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, stoppedAt);
        QFETCH(QString, why);
        const LanguageFileRead read = DecodeLanguageFile(bytes.toStdString(), "/home/u/qw.int");
        // StoppedAtLine counts from 1, and Lines holds exactly the lines before it.
        QCOMPARE(read.StoppedAtLine, stoppedAt);
        QCOMPARE(read.Lines.size(), size_t(stoppedAt - 1));
        const QString problem = QString::fromStdString(read.Problem);
        // The message starts with the file path and line number, then gives the reason.
        QVERIFY2(problem.startsWith(QString("/home/u/qw.int, line %1: ").arg(stoppedAt)), qPrintable(problem));
        QVERIFY2(problem.contains(why), qPrintable(problem));
        // What came before is applied; the damaged line and all after it are not.
        RecordingWindows windows("");
        ApplyLanguageLines(read.Lines, windows);
        // Only the caption before the damage arrives; nothing of the damaged lblLevel line does.
        QVERIFY(windows.Calls.filter("caption").size() == 1);
        QVERIFY(windows.Calls.filter("lblLevel").isEmpty());
    }

    void missingAndUnreadableFiles() {
        test::TempHome home;
        // A missing file is no error: no lines and an empty Problem.
        const LanguageFileRead missing = ReadLanguageFile(home.file("qw.int"));
        QVERIFY(missing.Lines.empty() && missing.Problem.empty());
        // A folder in its place cannot be read, and that is reported.
        QVERIFY(QDir().mkdir(QString::fromStdString(home.file("qw.int"))));
        const LanguageFileRead folder = ReadLanguageFile(home.file("qw.int"));
        QVERIFY(folder.Lines.empty());
        QVERIFY2(QString::fromStdString(folder.Problem).contains("cannot be read"), folder.Problem.c_str());
    }

    void templateText() {
        // Plain English text qualifies; a dash, a time, punctuation only, Cyrillic and empty text
        // do not.
        QCOMPARE(LanguageTextQualifies("Save"), true);
        QCOMPARE(LanguageTextQualifies("z"), true);
        for (const char* text : {"-", "12:00", "{|}~", "Проект", ""}) QCOMPARE(LanguageTextQualifies(text), false);

        std::vector<std::string> strings = {"Default", "Empty"};
        // The empty hint, the "-" label, the Cyrillic label and the text with a line break are
        // expected to be left out, while item cbWhen.0 is kept.
        const std::string text = LanguageTemplate(
            {{"MainForm", "Mirevon Quarrow", {{"btnCreate", "Caption", "&Download"}, {"btnCreate", "Hint", ""},
                                              {"cbWhen", "0", "Daily"}, {"lblSep", "Caption", "-"},
                                              {"lblRu", "Caption", "Проект"}, {"lblTwo", "Caption", "a\nb"}}},
             {"TipForm", "", {}}},
            strings);
        // The head names English, charset 1 and MS Sans Serif, lines end in CRLF, a window with an
        // empty caption still writes "Caption=", and [Strings] lists the strings in order.
        QCOMPARE(QString::fromStdString(text),
                 QString("[Intl File 4.0]\r\nLanguage=English\r\nCharset=1\r\nFont=MS Sans Serif\r\n\r\n"
                         "[MainForm]\r\nCaption=Mirevon Quarrow\r\n\r\nbtnCreate.Caption=&Download\r\ncbWhen.0=Daily\r\n\r\n"
                         "[TipForm]\r\nCaption=\r\n\r\n\r\n"
                         "[Strings]\r\nDefault\r\nEmpty\r\n\r\n"));
    }

    // Writing over a language file keeps the old one beside it.
    void templateKeepsThePreviousFile() {
        test::TempHome home;
        const std::string path = home.file("qw.int");
        QVERIFY(test::writeAll(path, "# my translation\r\n[MainForm]\r\nCaption=Mein\r\n"));
        std::string error;
        QVERIFY(WriteLanguageTemplate(path, {{"MainForm", "Mein", {}}}, {"Default"}, &error));
        // The previous contents are kept byte for byte in the path plus ".bak" before the template
        // is written.
        QCOMPARE(test::readAll(path + ".bak"), QByteArray("# my translation\r\n[MainForm]\r\nCaption=Mein\r\n"));
        QVERIFY(test::readAll(path).startsWith("[Intl File 4.0]\r\n"));
        // A path in a missing directory fails and leaves a "cannot be written" message in error.
        QVERIFY(!WriteLanguageTemplate(home.file("missing/qw.int"), {}, {}, &error));
        QVERIFY2(QString::fromStdString(error).contains("cannot be written"), error.c_str());
    }
};

// Runs with a core application and no GUI.
QTEST_GUILESS_MAIN(TestLanguageFile)
#include "test_language_file.moc"
