// The settings store in memory: typed values, letter case of names, keys,
// and the .reg text it reads and writes. test_registry_file.cpp covers the file.
#include "platform/reg_file_format.h"
#include "platform/registry.h"

#include <QtTest>

using namespace quarrow;

namespace {

// Converts a std::string to QByteArray so that QCOMPARE works on two values of the same Qt type.
QByteArray qb(const std::string& s) { return QByteArray::fromStdString(s); }

// Copies the store's name list in the order the store returns it, so comparing whole lists also
// checks the sort order.
QStringList qsl(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& n : names) out << QString::fromStdString(n);
    return out;
}

// Four levels deep, so opening it with create also has to build every missing parent key.
const char* kKey = "SOFTWARE\\Mirevon\\Quarrow\\Parameters";

}  // namespace

class TestRegistry : public QObject {
    Q_OBJECT

    enum Kind { String, Integer, Binary };

    // Exactly one branch runs for any kind, so afterwards the key holds a single value named "Val"
    // of that type.
    static void writeAs(RegKey& key, Kind kind) {
        if (kind == String) key.WriteString("Val", "text");
        if (kind == Integer) key.WriteInteger("Val", 7);
        if (kind == Binary) key.WriteBinaryData("Val", {1, 2});
    }
    // Reads "Val" as one of the four typed reads and renders the result.
    static QByteArray readAs(const RegKey& key, const QString& how) {
        if (how == "string") return qb(key.ReadString("Val"));
        if (how == "integer") return QByteArray::number(key.ReadInteger("Val"));
        if (how == "bool") return key.ReadBool("Val") ? "true" : "false";
        // Any label other than the three above, including "binary", falls through to here; the
        // bytes are rendered as lowercase hex, so {1, 2} becomes "0102".
        const std::vector<uint8_t> b = key.ReadBinaryData("Val");
        return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())).toHex();
    }

private slots:
    // Pairs each written type with each read type. Only the matching read gives a value, plus an
    // integer read as bool; every other pair must throw.
    void typedReads_data() {
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("readAs");
        QTest::addColumn<QByteArray>("expected");  // empty: the read must raise
        QTest::newRow("string as string") << int(String) << "string" << QByteArray("text");
        QTest::newRow("string as integer") << int(String) << "integer" << QByteArray();
        QTest::newRow("string as bool") << int(String) << "bool" << QByteArray();
        QTest::newRow("string as binary") << int(String) << "binary" << QByteArray();
        QTest::newRow("integer as integer") << int(Integer) << "integer" << QByteArray("7");
        // The integer 7 reads as bool and renders "true"; a string or binary value read as bool
        // throws instead.
        QTest::newRow("integer as bool") << int(Integer) << "bool" << QByteArray("true");
        QTest::newRow("integer as string") << int(Integer) << "string" << QByteArray();
        QTest::newRow("integer as binary") << int(Integer) << "binary" << QByteArray();
        QTest::newRow("binary as binary") << int(Binary) << "binary" << QByteArray("0102");
        QTest::newRow("binary as string") << int(Binary) << "string" << QByteArray();
        QTest::newRow("binary as integer") << int(Binary) << "integer" << QByteArray();
        QTest::newRow("binary as bool") << int(Binary) << "bool" << QByteArray();
    }
    // Each row uses a fresh store. The row either compares the rendered read or expects
    // ERegistryException with the exact message that names the value.
    void typedReads() {
        QFETCH(int, written);
        QFETCH(QString, readAs);
        QFETCH(QByteArray, expected);
        Registry reg("");
        auto key = reg.OpenKey(RegRoot::CurrentUser, kKey, true);
        QVERIFY(key);
        writeAs(*key, static_cast<Kind>(written));
        // An empty expected value marks a row where the read must fail, so no row can expect an
        // empty rendering.
        if (!expected.isEmpty()) {
            QCOMPARE(TestRegistry::readAs(*key, readAs), expected);
            return;
        }
        // QFAIL runs only if the read returns instead of throwing.
        try {
            TestRegistry::readAs(*key, readAs);
            QFAIL("a read of the wrong type must raise");
        } catch (const ERegistryException& e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("Invalid data type for 'Val'"));
        }
    }

    // A missing value is not an error: every typed read gives its type's empty default, unlike a
    // read of the wrong type, which throws.
    void missingValuesAndReplacingWrites() {
        Registry reg("");
        auto key = reg.OpenKey(RegRoot::CurrentUser, kKey, true);
        QVERIFY(key);
        QVERIFY(!key->ValueExists("Nothing"));
        QCOMPARE(key->GetDataType("Nothing"), RegDataType::Unknown);
        QCOMPARE(qb(key->ReadString("Nothing")), QByteArray());
        QCOMPARE(key->ReadInteger("Nothing"), 0);
        QCOMPARE(key->ReadBool("Nothing"), false);
        QVERIFY(key->ReadBinaryData("Nothing").empty());

        key->WriteString("V", "x");
        key->WriteInteger("V", -5);  // a write replaces a value of any type
        QCOMPARE(key->GetDataType("V"), RegDataType::Integer);
        QCOMPARE(key->ReadBool("V"), true);  // any non-zero number is true
        // WriteBool stores an integer: false reads back as 0 and true as 1.
        key->WriteBool("V", false);
        QCOMPARE(key->ReadInteger("V"), 0);
        key->WriteBool("V", true);
        QCOMPARE(key->ReadInteger("V"), 1);
        // An empty byte list still creates the value, and the value has type Binary.
        key->WriteBinaryData("V", {});
        QCOMPARE(key->GetDataType("V"), RegDataType::Binary);
        QVERIFY(key->ValueExists("V"));
    }

    // Lookups of names ignore letter case, but each key and value keeps the spelling it was first
    // created with.
    void namesIgnoreLetterCaseButKeepIt() {
        Registry reg("");
        // The leading backslash is not kept in the stored path.
        auto key = reg.OpenKey(RegRoot::CurrentUser, "\\SOFTWARE\\Mirevon", true);
        QVERIFY(key);
        QCOMPARE(qb(key->path()), QByteArray("SOFTWARE\\Mirevon"));
        key->WriteString("PathPrefix", "/a/");
        // The same name in different case replaces the data but not the name, so the list still
        // shows "PathPrefix" while reads give "/b/".
        key->WriteString("PATHPREFIX", "/b/");
        QCOMPARE(qsl(key->GetValueNames()), QStringList{"PathPrefix"});
        QCOMPARE(qb(key->ReadString("pathprefix")), QByteArray("/b/"));

        QVERIFY(reg.KeyExists(RegRoot::CurrentUser, "software\\MIREVON"));
        // Doubled, leading and trailing backslashes are ignored in lookups, just as SplitKeyPath
        // drops the empty parts.
        QVERIFY(reg.KeyExists(RegRoot::CurrentUser, "\\\\Software\\\\mirevon\\"));
        // SOFTWARE and Mirevon already exist and are reused whatever the case given here; only the
        // new last part takes this spelling, "QUARROW", as the GetKeyNames check on key shows
        // below.
        auto again = reg.OpenKey(RegRoot::CurrentUser, "software\\mirevon\\QUARROW", true);
        QVERIFY(again);
        QVERIFY(reg.OpenKey(RegRoot::CurrentUser, "SOFTWARE\\MIREVON\\Quarrow", false));
        // An empty path opens the root itself, and its only subkey is the one top-level key
        // created above.
        auto root = reg.OpenKey(RegRoot::CurrentUser, "", false);
        QVERIFY(root);
        QCOMPARE(qsl(root->GetKeyNames()), QStringList{"SOFTWARE"});
        QCOMPARE(qsl(key->GetKeyNames()), QStringList{"QUARROW"});
        // The three roots are separate trees.
        QVERIFY(!reg.KeyExists(RegRoot::LocalMachine, "SOFTWARE"));
        QVERIFY(!reg.KeyExists(RegRoot::ClassesRoot, "SOFTWARE"));
    }

    // Neither an open without create nor a read-only open may leave a key behind or mark the store
    // as changed.
    void openWithoutCreateNeverCreates() {
        Registry reg("");
        QVERIFY(!reg.OpenKey(RegRoot::CurrentUser, "A\\B", false));
        QVERIFY(!reg.OpenKeyReadOnly(RegRoot::CurrentUser, "A\\B"));
        QVERIFY(!reg.KeyExists(RegRoot::CurrentUser, "A"));
        QVERIFY(!reg.Dirty());

        // Creating a key marks the store dirty and also creates the missing parent "A".
        auto b = reg.OpenKey(RegRoot::CurrentUser, "A\\B", true);
        QVERIFY(b);
        QVERIFY(reg.Dirty());
        QVERIFY(reg.KeyExists(RegRoot::CurrentUser, "A"));
        QVERIFY(!b->KeyExists("C"));
        // A failed child open does not create the child either, as the second KeyExists check
        // confirms.
        QVERIFY(!b->OpenKey("C", false));
        QVERIFY(!b->KeyExists("C"));
        // A relative path with two parts creates both C and D, and the new key's path runs from
        // the root.
        auto c = b->OpenKey("C\\D", true);
        QVERIFY(c);
        QCOMPARE(qb(c->path()), QByteArray("A\\B\\C\\D"));
        QVERIFY(b->KeyExists("c\\d"));
        // Names the file cannot hold on one line are refused.
        QVERIFY(!reg.OpenKey(RegRoot::CurrentUser, "A\\bad\nname", true));
        // The refused name leaves nothing behind.
        QVERIFY(!reg.KeyExists(RegRoot::CurrentUser, "A\\bad\nname"));
    }

    // Deletes match names without regard to case and report whether anything was removed, so a
    // second delete of the same name returns false.
    void deleteValuesAndKeys() {
        Registry reg("");
        auto a = reg.OpenKey(RegRoot::CurrentUser, "A", true);
        QVERIFY(a);
        auto deep = a->OpenKey("B\\C", true);
        QVERIFY(deep);
        deep->WriteString("V", "x");
        // The returned handle is dropped at once; the key stays in the store.
        a->OpenKey("Other", true);
        a->WriteInteger("N", 1);

        QVERIFY(a->DeleteValue("n"));
        QVERIFY(!a->DeleteValue("n"));
        QVERIFY(!a->ValueExists("N"));

        QVERIFY(a->HasSubKeys());
        // Subkey names come back sorted, so "B" comes before "Other" whatever order they were
        // created in.
        QCOMPARE(qsl(a->GetKeyNames()), (QStringList{"B", "Other"}));
        QVERIFY(a->DeleteKey("b"));  // with every subkey and value
        QVERIFY(!a->DeleteKey("b"));
        QVERIFY(!reg.KeyExists(RegRoot::CurrentUser, "A\\B\\C"));
        QCOMPARE(qsl(a->GetKeyNames()), QStringList{"Other"});
        QVERIFY(!reg.DeleteKey(RegRoot::CurrentUser, ""));  // a root stays

        // A handle to a deleted key reads nothing and refuses writes.
        QVERIFY(!deep->ValueExists("V"));
        // Writing through a handle to a deleted key throws rather than creating the key again, as
        // the KeyExists check on A\\B afterwards confirms.
        try {
            deep->WriteString("V", "y");
            QFAIL("writing to a deleted key must raise");
        } catch (const ERegistryException& e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("Failed to set data for 'V'"));
        }
        QVERIFY(!reg.KeyExists(RegRoot::CurrentUser, "A\\B"));
        // A value name that holds a newline cannot be written, and the write throws.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, a->WriteString("two\nlines", "x"));
    }

    // Every subkey reached through a read-only key is also read-only. Writes through them throw,
    // and creates and deletes return null or false.
    void readOnlyKeyRefusesChanges() {
        Registry reg("");
        // The data is written through a writable open before the store is viewed as const.
        reg.OpenKey(RegRoot::LocalMachine, "Old\\Sub", true)->WriteString("S", "v");
        const Registry& ro = reg;
        // OpenKeyReadOnly is called through a const reference, so it must work on a const store.
        auto key = ro.OpenKeyReadOnly(RegRoot::LocalMachine, "old");
        QVERIFY(key);
        QVERIFY(key->readOnly());
        QCOMPARE(qb(key->OpenKey("sub", false)->ReadString("S")), QByteArray("v"));
        QVERIFY(key->OpenKey("sub", false)->readOnly());
        QVERIFY_THROWS_EXCEPTION(ERegistryException, key->WriteInteger("N", 1));
        QVERIFY(!key->OpenKey("New", true));
        QVERIFY(!key->DeleteKey("Sub"));
        QVERIFY(!key->OpenKey("sub", false)->DeleteValue("S"));
        // After every refused change, the key and its subkey are still there.
        QVERIFY(reg.KeyExists(RegRoot::LocalMachine, "Old\\Sub"));
    }

    void splitKeyPath() {
        // Empty parts from leading, doubled and trailing backslashes are dropped, and an empty
        // path gives no parts at all.
        QCOMPARE(qsl(SplitKeyPath("\\SOFTWARE\\\\X\\")), (QStringList{"SOFTWARE", "X"}));
        QCOMPARE(qsl(SplitKeyPath("")), QStringList());
    }

    // Each row gives one value and the exact .reg line that FormatRegValue must produce for it
    // under the name "N".
    void valueLines_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << int(String) << QByteArray("/home/u/") << 0 << QByteArray("\"N\"=\"/home/u/\"");
        // Quotes and backslashes inside a string are each escaped with a backslash.
        QTest::newRow("escapes") << int(String) << QByteArray("a\"b\\c") << 0 << QByteArray("\"N\"=\"a\\\"b\\\\c\"");
        QTest::newRow("empty") << int(String) << QByteArray("") << 0 << QByteArray("\"N\"=\"\"");
        // Valid UTF-8 is written unchanged.
        QTest::newRow("utf-8") << int(String) << QByteArray("\xc3\xa9") << 0 << QByteArray("\"N\"=\"\xc3\xa9\"");
        // A string holding CR or LF cannot stay on one quoted line, so it is written as a hex(1)
        // list instead.
        QTest::newRow("CR LF") << int(String) << QByteArray("a\r\nb") << 0
                               << QByteArray("\"N\"=hex(1):61,00,0d,00,0a,00,62,00,00,00");
        // Bytes that are not valid UTF-8 also fall back to hex(1), so the line itself stays UTF-8
        // text.
        QTest::newRow("not UTF-8") << int(String) << QByteArray("\xe9") << 0 << QByteArray("\"N\"=hex(1):e9,dc,00,00");
        // A dword is written as eight lowercase hex digits: 10 gives 0000000a.
        QTest::newRow("dword") << int(Integer) << QByteArray() << 10 << QByteArray("\"N\"=dword:0000000a");
        // A negative number is written as its 32-bit two's-complement pattern, so -1 gives
        // ffffffff.
        QTest::newRow("negative") << int(Integer) << QByteArray() << -1 << QByteArray("\"N\"=dword:ffffffff");
        QTest::newRow("binary") << int(Binary) << QByteArray("\x01\x02\xff") << 0 << QByteArray("\"N\"=hex:01,02,ff");
        // An empty binary value keeps the "hex:" tag with nothing after it.
        QTest::newRow("empty binary") << int(Binary) << QByteArray() << 0 << QByteArray("\"N\"=hex:");
    }
    void valueLines() {
        QFETCH(int, kind);
        QFETCH(QByteArray, data);
        QFETCH(int, number);
        QFETCH(QByteArray, line);
        // All three data fields are filled from the row; the type decides which one appears in the
        // line, as the string and binary rows, which also fill the other fields, show.
        RegValue v;
        v.type = kind == String ? RegDataType::String : kind == Integer ? RegDataType::Integer : RegDataType::Binary;
        v.text = data.toStdString();
        v.number = number;
        v.bytes.assign(data.begin(), data.end());
        QCOMPARE(qb(FormatRegValue("N", v)), line);
    }

    // Exports the whole store and checks the exact opening text, the wrapping of long lines, the
    // end of the text, and that a second export is identical.
    void exportedText() {
        Registry reg("");
        auto b = reg.OpenKey(RegRoot::CurrentUser, "Software\\B", true);
        b->WriteInteger("Z", 1);
        b->WriteString("a", "x");
        reg.OpenKey(RegRoot::CurrentUser, "Software\\A", true);  // empty: kept by a block of its own
        // A value with an empty name is written as @.
        reg.OpenKey(RegRoot::LocalMachine, "X\\Y", true)->WriteString("", "d");
        // Bytes 0 to 59 make a hex list long enough to wrap; the last one, 59, is written as 3b.
        std::vector<uint8_t> blob(60);
        for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i);
        reg.OpenKey(RegRoot::ClassesRoot, "", false)->WriteBinaryData("Blob", blob);
        const QByteArray text = qb(reg.ExportText());
        // Roots come out in the order CurrentUser, LocalMachine, ClassesRoot. Keys are sorted by
        // path, value names are sorted ignoring case ("a" before "Z"), lines end in LF, and a
        // blank line closes each block.
        const QByteArray head =
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\A]\n\n"
            "[HKEY_CURRENT_USER\\Software\\B]\n\"a\"=\"x\"\n\"Z\"=dword:00000001\n\n"
            "[HKEY_LOCAL_MACHINE\\X\\Y]\n@=\"d\"\n\n"
            "[HKEY_CLASSES_ROOT]\n\"Blob\"=hex:00,01,";
        QVERIFY2(text.startsWith(head), text.constData());
        // Long hex lists wrap at 80 columns with "\" and a two-blank indent.
        const QList<QByteArray> lines = text.split('\n');
        // The 60-byte list is expected to need exactly two continuation lines, and no line may
        // pass 80 characters.
        int continuations = 0;
        for (const QByteArray& l : lines) {
            QVERIFY2(l.size() <= 80, l.constData());
            if (l.startsWith("  ")) ++continuations;
        }
        QCOMPARE(continuations, 2);
        // The list ends in its last byte with no trailing comma, followed by the blank line that
        // closes the block.
        QVERIFY(text.endsWith(",3b\n\n"));
        // The same store exports the same text again.
        QCOMPARE(qb(reg.ExportText()), text);
    }

    // Each row is a sound key line followed by one bad line; parsing must give exactly one error,
    // which starts with the line number.
    void parseProblems_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("problem");
        // HKCU is accepted as a short form of the root name.
        const QByteArray k = "[HKCU\\K]\n";
        QTest::newRow("garbage") << k + "nonsense\n" << QByteArray("line 2: unrecognised line");
        QTest::newRow("bad dword") << k + "\"D\"=dword:1234567x\n" << QByteArray("line 2: bad dword value for 'D'");
        // Nine hex digits are too many for a dword, even though each digit is valid.
        QTest::newRow("long dword") << k + "\"D\"=dword:123456789\n" << QByteArray("line 2: bad dword value for 'D'");
        QTest::newRow("empty dword") << k + "\"D\"=dword:\n" << QByteArray("line 2: bad dword value for 'D'");
        // A trailing backslash continues the hex list, but a quoted value line cannot continue it.
        // The list counts as cut, and "Next" is still read as a value of its own.
        QTest::newRow("cut hex") << k + "\"H\"=hex:01,\\\n\"Next\"=\"v\"\n"
                                 << QByteArray("line 2: hex data for 'H' is cut short");
        // Text that ends right after the continuation backslash also counts as cut.
        QTest::newRow("hex cut at end") << k + "\"H\"=hex:01,\\" << QByteArray("line 2: hex data for 'H' is cut short");
        QTest::newRow("bad hex byte") << k + "\"H\"=hex:01,123\n" << QByteArray("line 2: bad hex data for 'H'");
        QTest::newRow("hex ends in comma") << k + "\"H\"=hex:01,\n" << QByteArray("line 2: bad hex data for 'H'");
        QTest::newRow("bad hex type") << k + "@=hex(zz):00\n" << QByteArray("line 2: bad hex type for '@'");
        // Built with an explicit length of 8 so that the NUL byte stays in the data.
        QTest::newRow("NUL byte") << k + QByteArray("\"S\"=\"a\0\"\n", 8) << QByteArray("line 2: contains a NUL byte");
        QTest::newRow("open string") << k + "\"S\"=\"abc\n"
                                     << QByteArray("line 2: string without a closing quote for 'S'");
        QTest::newRow("text after string") << k + "\"S\"=\"abc\" x\n"
                                           << QByteArray("line 2: unexpected text after the string for 'S'");
        QTest::newRow("open name") << k + "\"S=1\n" << QByteArray("line 2: value name without a closing quote");
        QTest::newRow("no equals") << k + "\"S\" \"v\"\n" << QByteArray("line 2: no '=' after the value name 'S'");
        // An unknown data tag such as qword: is reported as an error rather than skipped.
        QTest::newRow("odd data") << k + "\"S\"=qword:1\n" << QByteArray("line 2: unrecognised data for 'S'");
        QTest::newRow("open key line") << QByteArray("[HKCU\\K\n")
                                       << QByteArray("line 1: key line without a closing ']'");
        QTest::newRow("unknown root") << QByteArray("[HKEY_USERS\\K]\n\"S\"=\"v\"\n")
                                      << QByteArray("line 1: unknown root key 'HKEY_USERS'");
        QTest::newRow("value before key") << QByteArray("@=\"v\"\n[HKCU\\K]\n")
                                          << QByteArray("line 1: value '@' comes before any [key] line");
        // Deleting a whole root with a [-...] line is an error.
        QTest::newRow("root deleted") << QByteArray("[-HKLM]\n") << QByteArray("line 1: a root key cannot be deleted");
    }
    void parseProblems() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, problem);
        // ParseRegFile returns records and errors side by side instead of stopping at the first
        // bad line.
        const RegFileParse parsed = ParseRegFile(text.toStdString());
        QCOMPARE(parsed.errors.size(), size_t(1));
        QCOMPARE(qb(parsed.errors[0]), problem);
        for (const RegFileRecord& rec : parsed.records) {
            // Only the sound lines come through: the key itself and "Next".
            QVERIFY(rec.kind == RegFileRecord::Kind::Key || rec.valueName == "Next");
        }
    }

    // ImportText merges into the existing store. Value names match ignoring case, "=-" deletes a
    // value, and a [-key] line deletes that key with all its subkeys.
    void importMergesAndDeletes() {
        Registry reg("");
        auto k = reg.OpenKey(RegRoot::CurrentUser, "Software\\App", true);
        k->WriteString("Keep", "old");
        k->WriteString("Drop", "x");
        reg.OpenKey(RegRoot::CurrentUser, "Software\\Gone\\Deep", true)->WriteInteger("N", 1);
        // The value after the [-key] line is not applied, so "Ignored" creates nothing under the
        // deleted key.
        reg.ImportText("[HKCU\\software\\app]\n\"keep\"=\"new\"\n\"DROP\"=-\n\"Added\"=dword:00000002\n"
                       "[-HKEY_CURRENT_USER\\Software\\Gone]\n\"Ignored\"=\"under a deleted key\"\n");
        QVERIFY(reg.LoadErrors().empty());
        // "Keep" keeps its first spelling though the text wrote "keep", "Drop" is gone, and
        // "Added" sorts first.
        QCOMPARE(qsl(k->GetValueNames()), (QStringList{"Added", "Keep"}));
        QCOMPARE(qb(k->ReadString("Keep")), QByteArray("new"));
        QCOMPARE(k->ReadInteger("added"), 2);
        QVERIFY(!reg.KeyExists(RegRoot::CurrentUser, "Software\\Gone"));
        // Only App is left under Software after Gone and everything below it were deleted.
        QCOMPARE(qsl(reg.OpenKey(RegRoot::CurrentUser, "Software", false)->GetKeyNames()), QStringList{"App"});
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
