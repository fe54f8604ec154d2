// The object stream: text layout, sections, value forms, typed reading and
// writing, the clipboard stream, and damaged input.
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"
#include "projects/stream_values.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace quarrow;

namespace {

// Joins lines with CR LF after every one, as a stream file holds them.
std::string crlf(std::initializer_list<std::string> lines) {
    // Appends CR LF after each line, the last one included, so crlf({"a", "b"}) gives "a\r\nb\r\n"
    // and an empty list gives an empty string.
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// An object of a class this program does not know about.
class TOddObject : public TDVClass {
public:
    // Writes only its own key. writtenFileLayout expects the stream to put "Type=32767" in front
    // of it, the number a written object of an unknown class gets.
    void WriteTo(TAnStream& s) override { s.WriteString("Odd", "yes"); }
};

// Stands in for the download item until that class registers itself.
class TFakeItem : public TClass {
public:
    std::string URL;
    // Reports the download-item type, so the writer emits its number (Type=2 in
    // registeredTypeIsInstantiated) and a registered factory can build it back on reading.
    int StreamType() const override { return kTypeDownloadItem; }
    // A missing URL key reads as an empty string, as keyLookup shows for any missing key.
    void ReadFrom(TAnStream& s) override { URL = s.ReadString("URL"); }
    void WriteTo(TAnStream& s) override { s.WriteString("URL", URL); }
};

// Collects the "key=value" lines of one section for bare-object reads.
class TKeyReader : public TClass {
public:
    // Keys to look up, in order. Each ReadFrom appends one value per key, so values lines up with
    // asked only while it starts empty.
    std::vector<std::string> asked;
    std::vector<std::string> values;
    void ReadFrom(TAnStream& s) override {
        // ReadString gives "" for a missing key, so a key the section lacks still adds one entry.
        for (const std::string& k : asked) values.push_back(s.ReadString(k));
    }
};

}  // namespace

// Test functions run in declaration order and share one temporary directory, so global state such
// as type registrations must be put back by the test that changes it.
class TestObjectStream : public QObject {
    Q_OBJECT

private:
    // Made once for the whole test object, so each test uses its own file name inside it.
    QTemporaryDir m_dir;
    // Only builds the path; nothing is created on disk.
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }
    // Writes the text byte for byte, so the line ends chosen in a test reach the stream unchanged.
    std::string withFile(const char* name, const std::string& text) const {
        const std::string p = path(name);
        test::writeAll(p, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        return p;
    }

private slots:
    // Runs before each test function. Restarting NextIID at 1 lets trailingMarkerInventsNothing
    // see whether any Project was built, and clearing DefaultTemplate keeps one test's template
    // out of the next.
    void init() {
        NextIID = 1;
        DefaultTemplate = nullptr;
    }

    // Header keys before any "[Object]" line are readable as the current section, and Count()
    // takes its value from "Count=".
    void headerOnlyHasNoObjects() {
        TNewStream s(withFile("h.dat", crlf({"Stream 1.1 File", "Count=3", "DTemplate=2"})), false);
        // With no section marker after the header, the stream is at its end right after opening.
        QVERIFY(s.AtEnd());
        QCOMPARE(s.Count(), 3);
        QVERIFY(s.HasKey("DTemplate"));
        QCOMPARE(s.ReadInteger("DTemplate"), 2);
        QVERIFY(!s.HasKey("ObjectsCount"));
        // Reading past the end yields null without recording a problem.
        QVERIFY(s.ReadObject() == nullptr);
        QVERIFY(s.Problems().empty());
    }

    // The first line is not checked against "Stream 1.1 File". This file simply has no Count key,
    // and Count() reads 0.
    void anyFirstLineIsAccepted() {
        TNewStream s(withFile("any.dat", crlf({"Something else", "[Object]", "Type=1", "Text=F"})), false);
        QCOMPARE(s.Count(), 0);
        QVERIFY(!s.AtEnd());
        auto obj = s.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(obj.get());
        QVERIFY(f);
        QCOMPARE(f->Caption, std::string("F"));
        QVERIFY(s.AtEnd());
    }

    void trailingMarkerInventsNothing() {
        // A marker with no key lines after it counts as the end, not as an empty object.
        TNewStream s(withFile("m.dat", crlf({"Stream 1.1 File", "[Object]"})), false);
        QVERIFY(s.AtEnd());
        QVERIFY(s.ReadObject() == nullptr);
        QCOMPARE(NextIID, 1);  // no Project was made
    }

    // Pins the exact bytes of a written file and its 0600 permission.
    void writtenFileLayout() {
        const std::string p = path("w.dat");
        {
            TNewStream s(p, true);
            // WriteCount writes "Count=2" right after the header line and also makes Count()
            // return 2.
            s.WriteCount(2);
            QCOMPARE(s.Count(), 2);
            s.WriteInteger("ObjectsCount", 7);
            TDContainer f;
            f.Caption = "Default";
            // A folder writes Type=1, then Text, Levl, Dir and its child count, 0 here.
            s.WriteObject(f);
            TClass bare;
            // A plain TClass has no type of its own and writes only "Type=32767".
            s.WriteObject(bare);
            TOddObject odd;
            s.WriteObject(odd);
            // Each CR and each LF becomes one space, so "\r\n" turns into two spaces and the value
            // stays on one line: "a  b c d".
            s.WriteString("Multi", "a\r\nb\nc\rd");
            // Booleans are written as "True" and "False".
            s.WriteBoolean("B1", true);
            s.WriteBoolean("B0", false);
            s.WriteInteger("Neg", -42);
            // Close returns true once every byte has reached the file.
            QVERIFY(s.Close());
        }
        const QByteArray text = test::readAll(p);
        QCOMPARE(text, QByteArray("Stream 1.1 File\r\nCount=2\r\nObjectsCount=7\r\n"
                                  "[Object]\r\nType=1\r\nText=Default\r\nLevl=0\r\nDir=\r\nCount=0\r\n"
                                  "[Object]\r\nType=32767\r\n"
                                  "[Object]\r\nType=32767\r\nOdd=yes\r\n"
                                  "Multi=a  b c d\r\nB1=True\r\nB0=False\r\nNeg=-42\r\n"));
        // Masking with 0777 keeps only the permission bits of st_mode.
        struct stat st {};
        QCOMPARE(::stat(p.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // Opening a 5000-byte file of mode 0644 for writing leaves only the header line, and the mode
    // becomes 0600.
    void existingFileIsTruncatedAndMadePrivate() {
        const std::string p = withFile("old.dat", std::string(5000, 'x'));
        ::chmod(p.c_str(), 0644);
        {
            TNewStream s(p, true);
            QVERIFY(s.Close());
            QVERIFY(s.Close());  // a second close changes nothing
        }
        QCOMPARE(test::readAll(p), QByteArray("Stream 1.1 File\r\n"));
        struct stat st {};
        QCOMPARE(::stat(p.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // TAnStream writes even a folder as Type=32767 followed by the folder's keys, and its
    // ReadObject skips a section instead of building an object.
    void baseStreamWritesOtherTypeAndSkipsOnReading() {
        const std::string p = path("base.dat");
        {
            TAnStream s(p, true);
            TDContainer f;
            s.WriteObject(f);
        }
        QVERIFY(test::readAll(p).contains("[Object]\r\nType=32767\r\nText=\r\n"));
        TAnStream r(p, false);
        QVERIFY(!r.AtEnd());
        // Returns null but still consumes the section, so AtEnd turns true afterwards.
        QVERIFY(r.ReadObject() == nullptr);
        QVERIFY(r.AtEnd());
        // The base lets a supplied object read the keys of the next section.
        TAnStream r2(p, false);
        TKeyReader reader;
        reader.asked = {"Type", "Text", "Levl"};
        // Given an object, ReadObject calls its ReadFrom on the next section and returns true. The
        // Type line is readable like any other key.
        QVERIFY(r2.ReadObject(&reader));
        // Text is empty because the folder had no caption, and Levl shows its default of 0.
        QCOMPARE(reader.values, (std::vector<std::string>{"32767", "", "0"}));
        QVERIFY(!r2.ReadObject(&reader));  // at the end nothing is read
    }

    void openErrors() {
        // The constructor throws EInOutError both for a missing file opened for reading and for a
        // path in a missing directory opened for writing.
        QVERIFY_THROWS_EXCEPTION(EInOutError, TNewStream(path("missing.dat"), false));
        QVERIFY_THROWS_EXCEPTION(EInOutError, TNewStream(path("no/such/dir/x.dat"), true));
    }

    void writeFailureIsReported() {
        // /dev/full can be opened, but its writes fail, so the failure only shows when Close
        // returns false.
        if (!QFileInfo::exists("/dev/full")) QSKIP("/dev/full is not available");
        TNewStream s("/dev/full", true);
        TDContainer f;
        s.WriteObject(f);
        QVERIFY(!s.Close());
    }

    // Each row gives the value of the Type line and the class ReadObject must build. Rows marked
    // "none" also expect a recorded problem.
    void typesAreInstantiated_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0 Project") << "0" << "project";
        QTest::newRow("32767 other") << "32767" << "project";
        // An empty value leaves the Type line out altogether; a Caption line takes its place.
        QTest::newRow("missing Type") << "" << "project";
        QTest::newRow("1 folder") << "1" << "folder";
        QTest::newRow("65535 bare") << "65535" << "bare";
        // Type 2 has no factory here. registeredTypeIsInstantiated, which runs later, removes its
        // registration again before it ends.
        QTest::newRow("2 unregistered item") << "2" << "none";
        QTest::newRow("7 unknown") << "7" << "none";
        QTest::newRow("-1 unknown") << "-1" << "none";
    }
    // Builds a two-object clipboard text. The first object's Type varies, and the second, a
    // folder, must still read, which shows that an unusable first section is skipped only up to
    // its own end.
    void typesAreInstantiated() {
        QFETCH(QString, type);
        QFETCH(QString, expected);
        const std::string typeLine = type.isEmpty() ? "Caption=x" : "Type=" + type.toStdString();
        TClpStream s(crlf({"[Object]", typeLine, "URL=http://a/", "[Object]", "Type=1", "Text=After"}));
        auto obj = s.ReadObject();
        QString got = "none";
        // Checks go from Project to folder, and any other non-null object counts as bare.
        if (dynamic_cast<TDClass*>(obj.get())) got = "project";
        else if (dynamic_cast<TDContainer*>(obj.get())) got = "folder";
        else if (obj) got = "bare";
        QCOMPARE(got, expected);
        // A known type or a fallback type records nothing, while returning null records a problem.
        QCOMPARE(s.Problems().empty(), expected != "none");
        // The object after it is read normally.
        auto next = s.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(next.get());
        QVERIFY(f);
        QCOMPARE(f->Caption, std::string("After"));
    }

    void registeredTypeIsInstantiated() {
        // The registration is global and keyed by type number, so this test clears it again at its
        // end.
        TNewStream::RegisterType(kTypeDownloadItem, [] { return std::make_unique<TFakeItem>(); });
        const std::string p = path("q.dvq");
        {
            TNewStream s(p, true);
            s.WriteCount(1);
            TFakeItem item;
            item.URL = "http://h/x?a=1";
            s.WriteObject(item);
        }
        // The '?' and '=' inside the value are written as they are.
        QVERIFY(test::readAll(p).endsWith("[Object]\r\nType=2\r\nURL=http://h/x?a=1\r\n"));
        {
            TNewStream s(p, false);
            QCOMPARE(s.Count(), 1);
            auto obj = s.ReadObject();
            // TakeAs must give a non-null TFakeItem here, because the registered factory built it.
            auto item = TakeAs<TFakeItem>(obj);
            QVERIFY(item);
            QCOMPARE(item->URL, std::string("http://h/x?a=1"));
        }
        // A null factory removes the registration, after which Type=2 reads back as null like any
        // unknown type.
        TNewStream::RegisterType(kTypeDownloadItem, nullptr);  // back to unknown
        TNewStream s(p, false);
        QVERIFY(s.ReadObject() == nullptr);
    }

    void keyLookup() {
        // One section probes how lines split into keys and values.
        TClpStream r(crlf({"[Object]", "Type=65535", "A=first", "A=second", "Trail=  lead kept   \t ",
                           "Query=http://h/p?a=1&b==2", "no equals sign", "=empty key", "a=lower", "Empty=",
                           "Ctl=x\x01\x02", "Z=end"}));
        class Probe : public TClass {
        public:
            void ReadFrom(TAnStream& st) override {
                // With duplicate keys, the first one wins.
                QCOMPARE(st.ReadString("A"), std::string("first"));
                // Trailing blanks and tabs are cut, while leading blanks are kept.
                QCOMPARE(st.ReadString("Trail"), std::string("  lead kept"));
                // The line is split at the first '=', so later '=' signs stay in the value.
                QCOMPARE(st.FindValue("Query"), std::string("http://h/p?a=1&b==2"));
                // Keys are case sensitive: "a" finds "lower", not the "A" lines.
                QCOMPARE(st.ReadString("a"), std::string("lower"));
                // A line that starts with '=' defines the empty key.
                QCOMPARE(st.ReadString(""), std::string("empty key"));
                // A line without '=' defines no key at all.
                QVERIFY(!st.HasKey("no equals sign"));
                // A key with an empty value still counts as present.
                QVERIFY(st.HasKey("Empty"));
                QVERIFY(!st.HasKey("Missing"));
                QCOMPARE(st.ReadString("Missing"), std::string());
                // Trailing control characters are cut like trailing blanks.
                QCOMPARE(st.ReadString("Ctl"), std::string("x"));
                QCOMPARE(st.ReadInteger("Missing"), 0);
                // Missing and empty integer values both read as 0 without an error.
                QCOMPARE(st.ReadInteger("Empty"), 0);
                QCOMPARE(st.ReadString("Z"), std::string("end"));
                ok = true;
            }
            bool ok = false;
        } probe;
        // Returns true because there was a section for probe to read.
        QVERIFY(r.ReadObject(&probe));
        // ok proves ReadFrom ran to its end, since a failing QCOMPARE returns early from ReadFrom.
        QVERIFY(probe.ok);
    }

    // Each row gives a value, whether ReadBoolean takes it as true, whether ReadInteger accepts
    // it, and the number it must yield.
    void valueForms_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<bool>("isInt");
        QTest::addColumn<int>("integer");
        // Only the exact word "True" is true; "True " passes because trailing blanks are trimmed,
        // while "true" and "TRUE" do not.
        QTest::newRow("True") << "True" << true << false << 0;
        QTest::newRow("true lower case") << "true" << false << false << 0;
        QTest::newRow("True with trailing blank") << "True " << true << false << 0;
        QTest::newRow("TRUE") << "TRUE" << false << false << 0;
        QTest::newRow("1") << "1" << false << true << 1;
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
        QTest::newRow("negative") << "-2147483648" << false << true << int(-2147483647 - 1);
        QTest::newRow("max") << "2147483647" << false << true << 2147483647;
        QTest::newRow("plus") << "+7" << false << true << 7;
        QTest::newRow("leading spaces") << "  12" << false << true << 12;
        // One past the int maximum is rejected, not wrapped.
        QTest::newRow("too large") << "2147483648" << false << false << 0;
        QTest::newRow("letters") << "12a" << false << false << 0;
        QTest::newRow("fraction") << "1.5" << false << false << 0;
        QTest::newRow("only sign") << "-" << false << false << 0;
    }
    void valueForms() {
        QFETCH(QString, value);
        QFETCH(bool, boolean);
        QFETCH(bool, isInt);
        QFETCH(int, integer);
        const std::string v = value.toStdString();
        // The keys sit in the header part before "[Object]", so they are read without reading an
        // object.
        TClpStream s(crlf({"Flag=" + v, "Num=" + v, "[Object]"}));
        QCOMPARE(s.ReadBoolean("Flag"), boolean);
        if (isInt) {
            QCOMPARE(s.ReadInteger("Num"), integer);
            QCOMPARE(s.ReadInt32("Num"), integer);
        } else {
            // Strict mode throws EConvertError. Its message quotes the value with trailing blanks
            // removed, for example "'12a' is not a valid integer value".
            try {
                s.ReadInteger("Num");
                QFAIL("no conversion error");
            } catch (const EConvertError& e) {
                // Trims the value the way the stream does: for "-" the last non-blank is at index
                // 0, so one character is kept.
                const std::string trimmed(v.substr(0, v.find_last_not_of(' ') + 1));
                QCOMPARE(std::string(e.what()), "'" + trimmed + "' is not a valid integer value");
            }
            // Lenient mode returns 0 instead of throwing and records one problem that names the
            // key.
            s.SetLenientIntegers(true);
            QCOMPARE(s.ReadInteger("Num"), 0);
            QCOMPARE(s.Problems().size(), size_t(1));
            QVERIFY(QString::fromStdString(s.Problems()[0]).contains("is not a valid integer value"));
            QVERIFY(QString::fromStdString(s.Problems()[0]).contains("Num"));
        }
    }

    // Round-trips 64-bit, 32-bit and date values, then probes ParseStreamInt64 directly.
    void int64AndDateRoundTrip() {
        const std::string p = path("v.dat");
        const int64_t big = 123456789012345678LL;
        const TDateTime day = 45000.75;  // the time of day is not kept
        {
            TNewStream s(p, true);
            s.WriteInt64("Big", big);
            s.WriteInt64("Neg", -5);
            s.WriteInt32("I32", -9);
            s.WriteDate("Day", day);
        }
        TNewStream s(p, false);
        QCOMPARE(s.ReadInt64("Big"), big);
        QCOMPARE(s.ReadInt64("Neg"), int64_t(-5));
        // A missing key reads as 0.
        QCOMPARE(s.ReadInt64("Missing"), int64_t(0));
        QCOMPARE(s.ReadInt32("I32"), -9);
        QCOMPARE(s.ReadDate("Day"), 45000.0);
        QVERIFY(test::readAll(p).contains("Big=123456789012345678\r\n"));
        int64_t n = 0;
        // Fractional and exponent text is accepted, not only digits; the rounded value lands in n.
        QVERIFY(ParseStreamInt64("2.5", n));
        QCOMPARE(n, int64_t(2));  // ties to even
        QVERIFY(ParseStreamInt64("1E3", n));
        QCOMPARE(n, int64_t(1000));
        QVERIFY(ParseStreamInt64("9223372036854775807", n));
        QCOMPARE(n, int64_t(9223372036854775807LL));  // whole numbers are exact
        QVERIFY(ParseStreamInt64("1E30", n));
        QCOMPARE(n, int64_t(9223372036854775807LL));  // clamped
        // Only demands a result below -9223372036854000000, not the exact number that was
        // formatted.
        QVERIFY(ParseStreamInt64(FormatStreamInt64(-9223372036854775807LL), n));
        QVERIFY(n < -9223372036854000000LL);
        // Non-numeric text, "inf" included, makes the parse return false.
        QVERIFY(!ParseStreamInt64("abc", n));
        QVERIFY(!ParseStreamInt64("inf", n));
        // Strict reads of bad values throw EConvertError. Lenient reads give 0 and record one
        // problem each, two in all.
        TClpStream bad(crlf({"Big=abc", "Day=not a date", "[Object]"}));
        QVERIFY_THROWS_EXCEPTION(EConvertError, bad.ReadInt64("Big"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, bad.ReadDate("Day"));
        bad.SetLenientIntegers(true);
        QCOMPARE(bad.ReadInt64("Big"), int64_t(0));
        QCOMPARE(bad.ReadDate("Day"), 0.0);
        QCOMPARE(bad.Problems().size(), size_t(2));
    }

    void lastObjectWithoutFinalMarker() {
        // The last section ends at the end of the file; no closing marker is needed.
        TNewStream s(withFile("nf.dat", crlf({"Stream 1.1 File", "[Object]", "Type=1", "Text=A", "[Object]", "Type=1",
                                              "Text=B", "Levl=4", "Dir=/d"})),
                     false);
        auto a = s.ReadObject();
        // After the first object, the next marker means more remains.
        QVERIFY(!s.AtEnd());
        auto b = s.ReadObject();
        QVERIFY(s.AtEnd());
        auto* fb = dynamic_cast<TDContainer*>(b.get());
        QVERIFY(fb);
        QCOMPARE(fb->Caption, std::string("B"));
        QCOMPARE(fb->Levl, 4);
        QCOMPARE(fb->Dir, std::string("/d"));
        QVERIFY(s.Problems().empty());
    }

    void lineEndsOfEveryKind() {
        // A lone LF, a lone CR and CR LF each end a line, even mixed in one file.
        TNewStream s(withFile("le.dat", "Stream 1.1 File\n[Object]\rType=1\r\nText=Mixed\n"), false);
        auto obj = s.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(obj.get());
        QVERIFY(f);
        QCOMPARE(f->Caption, std::string("Mixed"));
        QVERIFY(s.AtEnd());
    }

    void sectionStackIsRestored() {
        // The header has Count=5 and the folder its own Count=1. Reading the nested object pushes
        // sections and pops them back, so the header one is current again.
        TClpStream s(crlf({"Count=5", "[Object]", "Type=1", "Text=F", "Count=1", "[Object]", "Type=1", "Text=G"}));
        QCOMPARE(s.Depth(), 0);
        auto obj = s.ReadObject();
        QVERIFY(obj);
        QCOMPARE(s.Depth(), 0);
        // The header part is the current section again.
        QCOMPARE(s.ReadInteger("Count"), 5);
        QCOMPARE(s.Count(), 5);
    }

    void clipboardRoundTrip() {
        // Clipboard text has no header line: it starts at "[Object]", and Count() reads 0 on
        // reading it back.
        TClpStream w;
        TDContainer f;
        f.Caption = "Folder";
        // IID 4 appears as "IID=4" right after the child's Type=0.
        auto p = std::make_unique<TDClass>();
        p->IID = 4;
        p->URL = "http://example.com/a=b";
        p->Caption = "Example";
        f.AddChild(std::move(p));
        w.WriteObject(f);
        const std::string text = w.Text();
        // Written object text is recognised, and a plain address is not.
        QVERIFY(TClpStream::LooksLikeObjectText(text));
        QVERIFY(!TClpStream::LooksLikeObjectText("http://example.com/"));
        const std::string start = "[Object]\r\nType=1\r\nText=Folder\r\nLevl=0\r\nDir=\r\nCount=1\r\n"
                                  "[Object]\r\nType=0\r\nIID=4\r\n";
        QCOMPARE(text.substr(0, start.size()), start);
        // The text ends with CR LF, as every written line does.
        QVERIFY(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);

        TClpStream r(text);
        QCOMPARE(r.Count(), 0);
        auto obj = r.ReadObject();
        auto folder = TakeAs<TDContainer>(obj);
        QVERIFY(folder);
        QCOMPARE(folder->Children.size(), size_t(1));
        auto* back = dynamic_cast<TDClass*>(folder->Children[0].get());
        QVERIFY(back);
        QCOMPARE(back->URL, std::string("http://example.com/a=b"));
        // SPar was never set and reads back as 0.
        QCOMPARE(back->SPar, 0);
        // After the object, the header part has no Count key.
        QVERIFY(r.HasKey("Count") == false);
        QVERIFY(r.AtEnd());
    }

    void clipboardTextIsCut() {
        // An object whose last key line straddles the limit: the text after
        // 59,999 characters is never seen.
        std::string text = crlf({"[Object]", "Type=1", "Levl=3"});
        const std::string dirLine = "Dir=";
        text += dirLine;
        // The lines come to 26 bytes and "Dir=" adds 4, so kMaxText - 30 'd' bytes fill the text
        // exactly to kMaxText, leaving "TAIL" and the Text line past the limit.
        text += std::string(TClpStream::kMaxText - text.size(), 'd');
        text += "TAIL\r\nText=late\r\n";
        TClpStream r(text);
        auto obj = r.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(obj.get());
        QVERIFY(f);
        QCOMPARE(f->Levl, 3);
        // Dir keeps everything from after "Dir=" up to the cut, that is kMaxText - 26 - 4 bytes.
        QCOMPARE(f->Dir.size(), TClpStream::kMaxText - crlf({"[Object]", "Type=1", "Levl=3"}).size() - dirLine.size());
        QVERIFY(f->Dir.find("TAIL") == std::string::npos);
        // The Text line lay beyond the cut, so Caption stays empty.
        QCOMPARE(f->Caption, std::string());

        // A character cut in half at the limit is dropped whole.
        std::string wide = crlf({"[Object]", "Type=1"}) + "Dir=";
        // The padding stops one byte short of the limit, so the two-byte character begins on the
        // last byte that is kept.
        wide += std::string(TClpStream::kMaxText - wide.size() - 1, 'a');
        wide += "\xC3\xA9";  // two bytes, the second beyond the limit
        wide += "\r\nText=x\r\n";
        TClpStream r2(wide);
        auto obj2 = r2.ReadObject();
        auto* f2 = dynamic_cast<TDContainer*>(obj2.get());
        QVERIFY(f2);
        // The lone lead byte is removed, so the value ends on the last 'a'.
        QCOMPARE(f2->Dir.back(), 'a');
    }

    void clipboardSingleKeyLineIsTakenAsEnded() {
        // Clipboard text with a single key line after its marker counts as already ended; two key
        // lines make an object.
        TClpStream one(crlf({"[Object]", "Type=1"}));
        QVERIFY(one.AtEnd());
        QVERIFY(one.ReadObject() == nullptr);
        TClpStream two(crlf({"[Object]", "Type=1", "Text=Two"}));
        QVERIFY(!two.AtEnd());
        auto obj = two.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(obj.get());
        QVERIFY(f);
        QCOMPARE(f->Caption, std::string("Two"));
        // Empty text is at its end from the start and yields no object.
        TClpStream empty("");
        QVERIFY(empty.AtEnd());
        QVERIFY(empty.ReadObject() == nullptr);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestObjectStream)
#include "test_object_stream.moc"
