// The settings file: save and load round trips, files exported by regedit,
// damaged and unreadable files, and safe saving.
#include "platform/reg_text_codec.h"
#include "platform/registry.h"
#include "support/stderr_capture.h"
#include "support/test_support.h"

#include <QDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarrow;
using quarrow::test::StderrCapture;

namespace {

// Converts to QByteArray so that QCOMPARE compares two values of the same Qt type.
QByteArray qb(const std::string& s) { return QByteArray::fromStdString(s); }

// Keeps the store's order, so list comparisons also check the sorting.
QStringList qsl(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& n : names) out << QString::fromStdString(n);
    return out;
}

// Views the bytes as a QByteArray so that binary values can be compared or rendered as hex.
QByteArray bytesOf(const std::vector<uint8_t>& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}


// Lists plain and hidden files sorted by name, leaving out folders, so a test can prove that no
// temporary or extra file is left behind.
QStringList filesIn(const std::string& dir) {
    return QDir(QString::fromStdString(dir)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Keeps only the permission bits, for example 0600 for a file only its owner can read and write,
// and gives 0 when stat fails.
unsigned fileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777u) : 0u;
}

// The store reports a damaged file to its caller (LoadErrors, DamagedCopy)
// and prints nothing itself.
void checkReported(const QByteArray& printed, const Registry& reg, const std::string& copy) {
    QCOMPARE(printed, QByteArray());
    QVERIFY(!reg.LoadErrors().empty());
    QCOMPARE(reg.DamagedCopy(), copy);
    // A damaged file, unlike an unreadable one, does not block later saves.
    QVERIFY(!reg.SaveRefused());
}

const char* kKey = "SOFTWARE\\Mirevon\\Quarrow\\Parameters";

// A damaged file: a sound key with "Good" and "After" around the given lines.
QByteArray damaged(const QByteArray& bad) {
    // Uses CR LF endings, and the bad lines sit right between the two sound values, so the loader
    // has to go on reading past them to reach "After".
    return "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"Good\"=\"yes\"\r\n" + bad +
           "\"After\"=dword:00000002\r\n";
}

}  // namespace

class TestRegistryFile : public QObject {
    Q_OBJECT

    enum Kind { String, Integer, Binary };

private slots:
    // Each row is one value written between "Before" and "zAfter", saved, and loaded again; the
    // two neighbours show that the value's encoding does not spill into another line.
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("number");
        QTest::newRow("plain") << QByteArray("PathPrefix") << int(String) << QByteArray("/home/u/Quarrow/") << 0;
        QTest::newRow("empty string") << QByteArray("Empty") << int(String) << QByteArray() << 0;
        // These strings hold line breaks and other control bytes, and each must come back byte for
        // byte.
        QTest::newRow("CR LF lines") << QByteArray("DDs") << int(String) << QByteArray("/a/\r\n/b c/\r\n/d/") << 0;
        QTest::newRow("lone LF and CR") << QByteArray("L") << int(String) << QByteArray("x\ny\rz\n") << 0;
        QTest::newRow("quotes, backslashes") << QByteArray("Q") << int(String) << QByteArray("c:\\temp\\\"q\"\\") << 0;
        QTest::newRow("encoded login") << QByteArray("HTTPUser") << int(String) << QByteArray("\x01HBGH") << 0;
        // The length of 6 keeps both NUL bytes in the data.
        QTest::newRow("tab and NUL") << QByteArray("T") << int(String) << QByteArray("a\tb\0c\0", 6) << 0;
        QTest::newRow("UTF-8 text") << QByteArray("U") << int(String)
                                    << QByteArray(
                                           "Gr\xc3\xbc\xc3\x9f"
                                           "e \xf0\x9f\x98\x80")
                                    << 0;
        // From here through "overlong" the strings hold bytes that are not valid UTF-8; they must
        // still come back exactly while the saved file stays valid UTF-8.
        QTest::newRow("Latin-1 bytes") << QByteArray("B1") << int(String) << QByteArray("caf\xe9 \xff\xfe") << 0;
        QTest::newRow("cut UTF-8") << QByteArray("B2") << int(String) << QByteArray("\xe2\x82") << 0;
        QTest::newRow("encoded surrogate") << QByteArray("B3") << int(String) << QByteArray("\xed\xb2\x80!") << 0;
        QTest::newRow("overlong") << QByteArray("B4") << int(String) << QByteArray("\xc0\xaf\xf8\x80") << 0;
        QTest::newRow("negative") << QByteArray("N") << int(Integer) << QByteArray() << -2;
        // The 32-bit extremes must survive the dword encoding in both directions.
        QTest::newRow("minimum") << QByteArray("Min") << int(Integer) << QByteArray() << int(INT32_MIN);
        QTest::newRow("maximum") << QByteArray("Max") << int(Integer) << QByteArray() << int(INT32_MAX);
        QTest::newRow("zero") << QByteArray("Z") << int(Integer) << QByteArray() << 0;
        QTest::newRow("binary") << QByteArray("Bin") << int(Binary) << QByteArray("\x00\xff\r\n", 4) << 0;
        QTest::newRow("empty binary") << QByteArray("E") << int(Binary) << QByteArray() << 0;
        // 300 bytes make a hex list that wraps over several continuation lines.
        QTest::newRow("long binary") << QByteArray("Long") << int(Binary) << QByteArray(300, '\xab') << 0;
        // The empty name is the key's default value.
        QTest::newRow("default value") << QByteArray("") << int(String) << QByteArray("dflt") << 0;
        // A name full of quotes, backslashes, spaces, = and @ must survive inside the quoted name.
        QTest::newRow("odd name") << QByteArray("a \"b\" \\c\\ =@") << int(Integer) << QByteArray() << 3;
    }
    void roundTrip() {
        QFETCH(QByteArray, name);
        QFETCH(int, kind);
        QFETCH(QByteArray, data);
        QFETCH(int, number);
        // Each row works in a fresh temporary home.
        test::TempHome home;
        const std::string file = home.file("registry.reg");
        const std::string n = name.toStdString();
        {
            Registry reg(file);
            auto key = reg.OpenKey(RegRoot::CurrentUser, kKey, true);
            key->WriteString("Before", "1");
            if (kind == String) key->WriteString(n, data.toStdString());
            if (kind == Integer) key->WriteInteger(n, number);
            if (kind == Binary) key->WriteBinaryData(n, std::vector<uint8_t>(data.begin(), data.end()));
            key->WriteString("zAfter", "2");
            QVERIFY(reg.Save());
        }
        const std::string saved = test::readAll(file).toStdString();
        QVERIFY(IsValidUtf8(saved));  // whatever the values hold, the file is UTF-8 text
        // Collects anything the load prints to stderr, which must be nothing.
        StderrCapture err;
        Registry reg(file);
        QCOMPARE(err.finish(), QByteArray());
        QVERIFY(reg.LoadErrors().empty());
        auto key = reg.OpenKeyReadOnly(RegRoot::CurrentUser, kKey);
        QVERIFY(key);
        // Exactly three values: nothing extra appears and nothing is split into two.
        QCOMPARE(qsl(key->GetValueNames()).size(), 3);
        QCOMPARE(qb(key->ReadString("Before")), QByteArray("1"));
        QCOMPARE(qb(key->ReadString("zAfter")), QByteArray("2"));
        if (kind == String) QCOMPARE(qb(key->ReadString(n)), data);
        if (kind == Integer) QCOMPARE(key->ReadInteger(n), number);
        if (kind == Binary) {
            const std::vector<uint8_t> b = key->ReadBinaryData(n);
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())), data);
        }
        // A freshly loaded store has no pending changes.
        QVERIFY(!reg.Dirty());
        QCOMPARE(reg.ExportText(), saved);  // a second save writes the same bytes
    }

    // The same export in different encodings, line endings and headers, all of which must load
    // without errors.
    void readsRegeditExport_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("UTF-8, CR LF") << "crlf";
        QTest::newRow("UTF-8, LF") << "lf";
        QTest::newRow("UTF-8 with BOM") << "bom";
        QTest::newRow("UTF-16LE with BOM") << "utf16";
        QTest::newRow("REGEDIT4 header") << "regedit4";
    }
    void readsRegeditExport() {
        QFETCH(QString, form);
        // One export that covers the default value, escapes, UTF-8, dwords in either letter case,
        // a wrapped hex list, hex(2), hex(7) and hex(b), a value and a key each deleted after
        // being set, short and lowercase root names, and a key with no values.
        const QByteArrayList lines = {
            form == "regedit4" ? "REGEDIT4" : "Windows Registry Editor Version 5.00",
            "",
            "; settings exported for the tests",
            "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]",
            "@=\"default text\"",
            "\"PathPrefix\"=\"C:\\\\temp\\\\\"",
            "\"Quote\"=\"say \\\"hi\\\"\"",
            "\"Name\"=\"Gr\xc3\xbc\xc3\x9f" "e\"",
            "\"HTTPCount\"=dword:0000000A",
            "\"Negative\"=dword:fffffffe",
            "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\",
            "  17,18,19,1A",
            "\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,78,00,00,00",
            "\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00",
            "\"Qword\"=hex(b):01,00,00,00,00,00,00,00",
            "\"Gone\"=\"x\"",
            "\"Gone\"=-",
            "",
            "[HKCU\\Software\\Mirevon\\Old]",
            "\"Keep\"=dword:00000001",
            "",
            "[-HKEY_CURRENT_USER\\Software\\Mirevon\\Old]",
            "",
            "[HKEY_CLASSES_ROOT\\.htm]",
            "@=\"htmlfile\"",
            "",
            "[hklm\\SOFTWARE\\Empty]",
            "",
            "",
        };
        // The "lf" row joins with LF; every other row joins with CR LF.
        QByteArray data = lines.join(form == "lf" ? "\n" : "\r\n");
        if (form == "bom") data.prepend("\xef\xbb\xbf");
        // Rewrites the text as UTF-16LE behind an FF FE mark, putting each code unit's low byte
        // first.
        if (form == "utf16") {
            QByteArray utf16("\xff\xfe");
            for (QChar c : QString::fromUtf8(data)) {
                utf16 += static_cast<char>(c.unicode() & 0xff);
                utf16 += static_cast<char>(c.unicode() >> 8);
            }
            data = utf16;
        }
        test::TempHome home;
        const std::string file = home.file("registry.reg");
        QVERIFY(test::writeAll(file, data));
        StderrCapture err;
        Registry reg(file);
        QCOMPARE(err.finish(), QByteArray());
        // If there is an error, the first one is shown as the failure message.
        QVERIFY2(reg.LoadErrors().empty(), reg.LoadErrors().empty() ? "" : reg.LoadErrors()[0].c_str());
        QVERIFY(!reg.Dirty());

        auto key = reg.OpenKeyReadOnly(RegRoot::CurrentUser, kKey);
        QVERIFY(key);
        // The empty default name sorts first, and "Gone" is missing because the later "=-" line
        // deleted it.
        QCOMPARE(qsl(key->GetValueNames()), (QStringList{"", "Blob", "Expand", "HTTPCount", "Multi", "Name",
                                                          "Negative", "PathPrefix", "Quote", "Qword"}));
        QCOMPARE(qb(key->ReadString("")), QByteArray("default text"));
        QCOMPARE(qb(key->ReadString("PathPrefix")), QByteArray("C:\\temp\\"));
        QCOMPARE(qb(key->ReadString("Quote")), QByteArray("say \"hi\""));
        QCOMPARE(qb(key->ReadString("Name")), QByteArray("Gr\xc3\xbc\xc3\x9f" "e"));
        QCOMPARE(key->ReadInteger("HTTPCount"), 10);
        QCOMPARE(key->ReadInteger("Negative"), -2);
        QCOMPARE(bytesOf(key->ReadBinaryData("Blob")).toHex(),
                 QByteArray("000102030405060708090a0b0c0d0e0f101112131415161718191a"));
        // hex(2) and hex(7) data read back as strings; the parts of the multi-string are joined
        // with CR LF, and its terminators do not appear.
        QCOMPARE(qb(key->ReadString("Expand")), QByteArray("%TEMP%\\x"));
        QCOMPARE(qb(key->ReadString("Multi")), QByteArray("one\r\ntwo"));
        // Types the store only keeps: raw data, written back with their own tag.
        QCOMPARE(key->GetDataType("Qword"), RegDataType::Unknown);
        QCOMPARE(bytesOf(key->ReadBinaryData("Qword")).toHex(), QByteArray("0100000000000000"));
        // Reading a value of such a type as an integer throws.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, key->ReadInteger("Qword"));
        // Export writes the kept data back under its hex(b) tag.
        QVERIFY(qb(reg.ExportText()).contains("\n\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"));
        QVERIFY(!key->ValueExists("Gone"));

        // Deleting Old leaves its parent Mirevon in place.
        QVERIFY(reg.KeyExists(RegRoot::CurrentUser, "Software\\Mirevon"));
        QVERIFY(!reg.KeyExists(RegRoot::CurrentUser, "Software\\Mirevon\\Old"));
        // Key names match ignoring case, so ".HTM" opens the key written as ".htm".
        QCOMPARE(qb(reg.OpenKeyReadOnly(RegRoot::ClassesRoot, ".HTM")->ReadString("")), QByteArray("htmlfile"));
        // A key line with no values under it still creates the key.
        auto empty = reg.OpenKeyReadOnly(RegRoot::LocalMachine, "software\\empty");
        QVERIFY(empty);
        QVERIFY(empty->GetValueNames().empty());
    }

    // Each row is a damaged file and the number of errors its load must report.
    void damagedFile_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("problems");
        // The NUL is appended on its own, because a string literal would end at it.
        QByteArray nul("\"Bad\"=\"a");
        nul += '\0';
        nul += "b\"\r\n";
        QTest::newRow("garbage line") << damaged("this is not a registry line\r\n") << 1;
        // The junk holds an LF, so it spans two lines and gives two errors.
        QTest::newRow("binary junk") << damaged(QByteArray("\x89PNG\x1a\n\xff\xfe\x01junk\r\n")) << 2;
        QTest::newRow("bad dword") << damaged("\"Bad\"=dword:zz\r\n") << 1;
        QTest::newRow("cut hex list") << damaged("\"Bad\"=hex:01,02,\\\r\n") << 1;
        // The cut list is the last thing in the file, after "After".
        QTest::newRow("hex list cut at the end") << damaged("") + "\"Bad\"=hex:01,02,\\" << 1;
        QTest::newRow("NUL byte") << damaged(nul) << 1;
        QTest::newRow("value before key") << "\"Bad\"=\"early\"\r\n" + damaged("") << 1;
        // The unknown root counts as one error, and the value under it adds none. The [HKCU\\K]
        // line then switches back to the sound key, so "After" still lands there.
        QTest::newRow("unknown root") << damaged("[HKEY_USERS\\X]\r\n\"Bad\"=\"v\"\r\n[HKCU\\K]\r\n") << 1;
        // Junk, a bad dword and a line of two NUL bytes give three separate errors.
        QTest::newRow("three problems") << damaged("junk\r\n\"Bad\"=dword:1g\r\n" + QByteArray("\0\0\r\n", 4)) << 3;
    }
    void damagedFile() {
        QFETCH(QByteArray, text);
        QFETCH(int, problems);
        test::TempHome home;
        const std::string file = home.file("registry.reg");
        QVERIFY(test::writeAll(file, text));
        StderrCapture err;
        Registry reg(file);
        // The damaged file is copied next to it under the name ".damaged".
        checkReported(err.finish(), reg, file + ".damaged");
        QCOMPARE(reg.LoadErrors().size(), size_t(problems));
        // Every error starts with "line ".
        for (const std::string& e : reg.LoadErrors()) QVERIFY2(qb(e).startsWith("line "), e.c_str());
        // What could be read is there; the damaged value is not.
        auto key = reg.OpenKeyReadOnly(RegRoot::CurrentUser, "K");
        QVERIFY(key);
        QCOMPARE(qb(key->ReadString("Good")), QByteArray("yes"));
        QCOMPARE(key->ReadInteger("After"), 2);
        QVERIFY(!key->ValueExists("Bad"));
        // The key under the unknown root is not placed under CurrentUser.
        QVERIFY(!reg.KeyExists(RegRoot::CurrentUser, "X"));
        // The original is copied byte for byte and itself left alone.
        QCOMPARE(test::readAll(file + ".damaged"), text);
        // The copy can be read and written only by its owner.
        QCOMPARE(fileMode(file + ".damaged"), 0600u);
        QCOMPARE(test::readAll(file), text);
        // Reading a damaged file is not itself a change.
        QVERIFY(!reg.Dirty());
    }

    void junkFileLoadsNothingButKeepsCopy() {
        test::TempHome home;
        const std::string file = home.file("registry.reg");
        QByteArray junk;
        // 4096 bytes in a fixed pattern that is not registry text.
        for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
        QVERIFY(test::writeAll(file, junk));
        StderrCapture err;
        Registry reg(file);
        checkReported(err.finish(), reg, file + ".damaged");
        QCOMPARE(test::readAll(file + ".damaged"), junk);
    }

    // Each load of a damaged file copies it to the first unused name, so the copy names run
    // .damaged, .damaged.1, .damaged.2, and an existing copy is never overwritten.
    void damagedCopyIsNeverReplaced() {
        test::TempHome home;
        const std::string file = home.file("registry.reg");
        const QByteArray text = damaged("junk\r\n");
        QVERIFY(test::writeAll(file, text));
        QVERIFY(test::writeAll(file + ".damaged", "older copy"));
        {
            StderrCapture err;
            // The file is still damaged when the next store loads it, so that load makes another
            // copy.
            Registry first(file);
            checkReported(err.finish(), first, file + ".damaged.1");
        }
        StderrCapture err;
        Registry reg(file);
        checkReported(err.finish(), reg, file + ".damaged.2");
        QCOMPARE(test::readAll(file + ".damaged"), QByteArray("older copy"));
        QCOMPARE(test::readAll(file + ".damaged.1"), text);
        QCOMPARE(test::readAll(file + ".damaged.2"), text);

        // A save writes a sound file and leaves every copy as it was.
        reg.OpenKey(RegRoot::CurrentUser, "K", false)->WriteString("New", "v");
        // The save writes only what loaded soundly plus the new value, so the next load gives no
        // errors.
        QVERIFY(reg.Save());
        QCOMPARE(test::readAll(file + ".damaged"), QByteArray("older copy"));
        QCOMPARE(test::readAll(file + ".damaged.1"), text);
        QCOMPARE(test::readAll(file + ".damaged.2"), text);
        StderrCapture quiet;
        Registry again(file);
        QCOMPARE(quiet.finish(), QByteArray());
        QVERIFY(again.LoadErrors().empty());
        QCOMPARE(qb(again.OpenKeyReadOnly(RegRoot::CurrentUser, "K")->ReadString("New")), QByteArray("v"));
        QCOMPARE(again.OpenKeyReadOnly(RegRoot::CurrentUser, "K")->ReadInteger("After"), 2);
        // Only the file, its three copies and the lock file remain; no temporary is left behind.
        QCOMPARE(filesIn(home.path()), (QStringList{"registry.reg", "registry.reg.damaged", "registry.reg.damaged.1",
                                                    "registry.reg.damaged.2", "registry.reg.lock"}));
    }

    // A directory where the file should be cannot be read. The store reports it and refuses every
    // save, so the directory is never replaced.
    void unreadableFileIsNeverReplaced() {
        test::TempHome home;
        const std::string file = home.file("registry.reg");
        QVERIFY(QDir().mkpath(QString::fromStdString(file)));
        QVERIFY(test::writeAll(file + "/inside", "keep"));
        {
            StderrCapture err;
            Registry reg(file);
            QCOMPARE(err.finish(), QByteArray());
            // Exactly one error, which includes the system's reason.
            QCOMPARE(reg.LoadErrors(), std::vector<std::string>{"the file cannot be read: Is a directory"});
            QVERIFY(reg.SaveRefused());
            reg.OpenKey(RegRoot::CurrentUser, "K", true)->WriteInteger("N", 1);
            QVERIFY(!reg.Save());
            // The failed save leaves the change pending.
            QVERIFY(reg.Dirty());
        }  // the destructor's save fails quietly too
        QCOMPARE(test::readAll(file + "/inside"), QByteArray("keep"));
        // No file, lock or copy appears next to the directory.
        QVERIFY(filesIn(home.path()).isEmpty());
    }

    // Saving creates the missing folders and gives the file owner-only permissions.
    void saveWritesModeAndLeavesNoTemporaries() {
        test::TempHome home;
        const std::string dir = home.path() + "/new/deeper";
        const std::string file = dir + "/registry.reg";
        Registry fresh(file);  // a missing file is an empty store, not an error
        QVERIFY(fresh.LoadErrors().empty());
        QVERIFY(!QFileInfo::exists(QString::fromStdString(file)));
        fresh.OpenKey(RegRoot::CurrentUser, kKey, true)->WriteString("S", "v");
        QVERIFY(fresh.Save());
        QCOMPARE(fileMode(file), 0600u);
        // Folders the save creates are owner-only, 0700.
        QCOMPARE(fileMode(home.path() + "/new"), 0700u);
        // Besides the file, only the .lock file remains; no temporary is left from the save.
        QCOMPARE(filesIn(dir), (QStringList{"registry.reg", "registry.reg.lock"}));

        // A file made by someone else with wider permissions is narrowed.
        QVERIFY(::chmod(file.c_str(), 0644) == 0);
        Registry reg(file);
        // Opened without create because the key was loaded from the file.
        reg.OpenKey(RegRoot::CurrentUser, kKey, false)->WriteString("S", "w");
        QVERIFY(reg.Save());
        QCOMPARE(fileMode(file), 0600u);
        QCOMPARE(filesIn(dir), (QStringList{"registry.reg", "registry.reg.lock"}));
        QVERIFY(test::readAll(file).contains("\"S\"=\"w\""));
    }

    // Two saves that must fail: one whose parent path is a plain file, and one where a folder has
    // taken the file's place. Neither may change what is already there.
    void failedSaveLeavesWhatWasThere() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("plain"), "not a folder"));
        {
            // The parent "plain" is a file, so no folder can be made for this path.
            Registry underFile(home.file("plain") + "/registry.reg");
            underFile.OpenKey(RegRoot::CurrentUser, "K", true);
            QVERIFY(!underFile.Save());
        }
        QCOMPARE(test::readAll(home.file("plain")), QByteArray("not a folder"));

        // A folder that appears where the file goes cannot be replaced.
        const std::string file = home.file("registry.reg");
        Registry reg(file);
        reg.OpenKey(RegRoot::CurrentUser, "K", true);
        // The folder appears after the store was opened, so only the save runs into it.
        QVERIFY(QDir().mkpath(QString::fromStdString(file)));
        QVERIFY(test::writeAll(file + "/inside", "keep"));
        QVERIFY(!reg.Save());
        QVERIFY(reg.Dirty());
        QCOMPARE(test::readAll(file + "/inside"), QByteArray("keep"));
        QCOMPARE(filesIn(home.path()), (QStringList{"plain", "registry.reg.lock"}));  // no temporary left behind
    }

    // The dirty flag changes only when data actually changes; Save clears it, and the destructor
    // saves any pending change.
    void dirtyTrackingAndSaveOnDestruction() {
        test::TempHome home;
        const std::string file = home.file("registry.reg");
        {
            Registry reg(file);
            QVERIFY(!reg.Dirty());
            // A failed open without create is not a change.
            QVERIFY(!reg.OpenKey(RegRoot::CurrentUser, "K", false));
            QVERIFY(!reg.Dirty());
            auto key = reg.OpenKey(RegRoot::CurrentUser, "K", true);
            QVERIFY(reg.Dirty());
            key->WriteString("S", "v");
            QVERIFY(reg.Save());
            QVERIFY(!reg.Dirty());
            key->WriteString("s", "v");  // the same value again changes nothing
            QVERIFY(!reg.Dirty());
            // Deleting a missing value is not a change.
            QVERIFY(!key->DeleteValue("missing"));
            QVERIFY(!reg.Dirty());
            key->WriteString("s", "w");
            QVERIFY(reg.Dirty());
        }  // saved by the destructor
        Registry again(file);
        QCOMPARE(qb(again.OpenKeyReadOnly(RegRoot::CurrentUser, "k")->ReadString("S")), QByteArray("w"));
        // Writing "s" replaced the data of "S" but kept its first spelling, so only "S" is listed.
        QCOMPARE(qsl(again.OpenKeyReadOnly(RegRoot::CurrentUser, "k")->GetValueNames()), QStringList{"S"});
        QCOMPARE(fileMode(file), 0600u);
    }

    // Two processes with the file open: each save applies only what that
    // store changed to the file as it is then, so neither loses the other's
    // values; a value both changed is the last saver's.
    void savesMergeWithWhatOthersSaved() {
        test::TempHome home;
        const std::string file = home.file("registry.reg");
        {
            Registry first(file);
            auto key = first.OpenKey(RegRoot::CurrentUser, "P", true);
            key->WriteInteger("Kept", 1);
            key->WriteInteger("Both", 1);
            key->WriteInteger("Gone", 1);
            QVERIFY(first.Save());
        }
        // Both stores load the same file before either of them saves.
        Registry window(file), cli(file);
        auto w = window.OpenKey(RegRoot::CurrentUser, "P", false);
        auto c = cli.OpenKey(RegRoot::CurrentUser, "P", false);
        w->WriteInteger("Both", 2);
        w->WriteInteger("FromWindow", 2);
        w->WriteInteger("Kept", 1);  // unchanged: does not count as a change
        // Writing the same value in cli is not a change either, so cli's save cannot put back an
        // old "Kept".
        c->WriteInteger("Kept", 1);
        QVERIFY(window.Save());
        // These changes come after window's save, while cli still holds the file as it was when it
        // loaded.
        c->WriteInteger("Both", 3);
        QVERIFY(c->DeleteValue("Gone"));
        QVERIFY(cli.OpenKey(RegRoot::CurrentUser, "P\\Sub", true));
        QVERIFY(cli.Save());
        // The later saver now holds what the earlier one saved too.
        QCOMPARE(c->ReadInteger("FromWindow"), 2);

        Registry after(file);
        const auto key = after.OpenKeyReadOnly(RegRoot::CurrentUser, "P");
        QVERIFY(key);
        QCOMPARE(key->ReadInteger("Kept"), 1);
        QCOMPARE(key->ReadInteger("FromWindow"), 2);
        QCOMPARE(key->ReadInteger("Both"), 3);
        QVERIFY(!key->ValueExists("Gone"));
        QVERIFY(key->KeyExists("Sub"));
        // A change made after a save is applied on the next one, once.
        w->WriteInteger("Both", 4);
        QVERIFY(window.Save());
        // Each temporary Registry loads the file afresh.
        QCOMPARE(Registry(file).OpenKeyReadOnly(RegRoot::CurrentUser, "P")->ReadInteger("Both"), 4);
        // Sub, created by cli, survives window's second save because window applies only its own
        // change.
        QVERIFY(Registry(file).OpenKeyReadOnly(RegRoot::CurrentUser, "P")->KeyExists("Sub"));
    }

    void defaultFilePathFollowsHome() {
        test::TempHome home;
        // The default file is registry.reg directly inside the home that TempHome sets up.
        QCOMPARE(qb(Registry::DefaultFilePath()), qb(home.path() + "/registry.reg"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRegistryFile)
#include "test_registry_file.moc"
