// Description files under stress: damaged and cut files, writers in two
// threads and two processes, other writers changing the file behind the
// folder index, and the bound on the number of cached folder indexes.
#include "store/descr_file.h"
#include "store/descr_index.h"
#include "store/local_store.h"
#include "support/descr_support.h"

#include <QRandomGenerator>
#include <QtTest>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quarrow;
using namespace quarrow::test;

namespace {

// Builds a record with the given name, content type and Unchanged flag; the other fields are
// fixed, and the third uses the same value initTestCase passes to SetRunStamp.
TDescr3Rec entry(const std::string& name, const std::string& type, uint8_t unchanged = 0) {
    return TDescr3Rec{name, "", 45500, "", type, unchanged};
}

// Every record of a whole file, read front to back with the codec; false
// when the bytes do not end exactly after the last record.
bool parseAll(const QByteArray& bytes, std::vector<TDescr3Rec>& out) {
    std::string_view rest(bytes.constData(), std::size_t(bytes.size()));
    while (!rest.empty()) {
        TDescr3Rec e;
        // DecodeDescrRecord reports how many bytes the record took; 0 means the bytes at the front
        // do not form a whole record, which fails the whole parse.
        const std::size_t used = DecodeDescrRecord(rest, e);
        if (used == 0) return false;
        out.push_back(e);
        rest.remove_prefix(used);
    }
    return true;
}

std::string typeOf(const std::string& folder, const std::string& name) {
    TDescr3Rec e;
    return ReadDescr(folder, name, e) ? e.ContentType : std::string("<none>");
}

// Each name is written once if absent, then updated with Unchanged set to 1; when updates land in
// place, every name ends up as exactly one record, which the callers count.
void writeSeries(const std::string& folder, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        TDescr3Rec e = entry(prefix + std::to_string(i), "type/" + prefix);
        TDescr3Rec found;
        if (!ReadDescr(folder, e.Name, found)) WriteDescr(folder, e);
        e.Unchanged = 1;  // and an update, as after a parse
        WriteDescr(folder, e);
    }
}

}  // namespace

class TestDescrIndex : public QObject {
    Q_OBJECT

private slots:
    // Fixes the run stamp once, for every test in the class.
    void initTestCase() { SetRunStamp(45500.0); }
    // Drops the cached folder indexes before each test so no index carries over from an earlier
    // temporary folder.
    void init() { ClearDescrIndexCache(); }

    // Each row is record a, then damage, and often record b behind it; bReadable says whether b is
    // still found, appendable whether a new record can still be added and found.
    void damagedFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("bReadable");
        QTest::addColumn<bool>("appendable");
        const QByteArray a = record(entry("a", "text/a")), b = record(entry("b", "text/b"));
        // With a claimed record size of 98, the 12-byte header plus these 86 bytes give exactly
        // the length the damaged header announces.
        const QByteArray pad(86, 'p');
        QTest::newRow("intact") << a + b << true << true;
        QTest::newRow("cut inside the second record") << a + b.left(50) << false << false;
        QTest::newRow("cut inside a header") << a + b.left(7) << false << false;
        QTest::newRow("zero header cut short") << a + QByteArray(7, '\0') << false << true;
        QTest::newRow("negative name length") << a + le32(98) + le32(-5) + le32(0) + pad + b << false << false;
        QTest::newRow("negative extra length") << a + le32(98) + le32(1) + le32(-1) + pad + b << false << false;
        // A record size of 15 is less than the 12-byte header plus the 10-byte name it declares,
        // which come to 22.
        QTest::newRow("record size below 12 + name") << a + le32(15) + le32(10) + le32(0) + pad + b << false << false;
        QTest::newRow("absurd name length") << a + le32(0) + le32(0x7FFFFFF0) + le32(0) + b << false << false;
        // 0x7FFFFFFF claims more bytes than the whole file holds.
        QTest::newRow("record size past the end") << a + le32(0x7FFFFFFF) + le32(1) + le32(0) + "x" + pad + b
                                                  << false << false;
        QByteArray garbage(4096, '\0');
        // A fixed seed, so the garbage bytes are the same on each run.
        QRandomGenerator rng(7);
        for (char& c : garbage) c = char(rng.bounded(256));
        // Its first word is non-zero, so the garbage does not begin like a zero end marker.
        garbage.replace(0, 4, "\xFF\xFF\xFF\xFF");
        QTest::newRow("garbage") << a + garbage + b << false << false;
        // Twelve zero bytes end the list: b and the garbage behind them are not read, yet the file
        // still takes appends.
        QTest::newRow("bytes behind an end marker") << a + QByteArray(12, '\0') + b + garbage << false << true;
    }
    void damagedFiles() {
        QFETCH(QByteArray, content);
        QFETCH(bool, bReadable);
        QFETCH(bool, appendable);
        Folder f;
        QVERIFY(f.write(content));
        // Record a comes before any damage, so every row finds it.
        QCOMPARE(typeOf(f.path(), "a"), std::string("text/a"));
        QCOMPARE(typeOf(f.path(), "b"), bReadable ? std::string("text/b") : std::string("<none>"));
        QCOMPARE(typeOf(f.path(), "zz"), std::string("<none>"));

        // An update before the damage touches only that record's fixed part.
        TDescr3Rec a = entry("a", "text/a2");
        WriteDescr(f.path(), a);
        QByteArray expected = content;
        // Bytes 13 to 88 take the new record's tail: the 12-byte header and the one-byte name
        // stay, and every byte after a's record must be unchanged.
        expected.replace(13, 76, record(a).mid(13));
        QCOMPARE(f.bytes().left(content.size()), expected);

        TDescr3Rec n = entry("new", "text/new");
        WriteDescr(f.path(), n);
        if (!appendable) QCOMPARE(f.bytes(), expected);  // nothing behind damage: left untouched
        // Forgets the index built while writing, so the checks below rest on what the file itself
        // holds.
        ClearDescrIndexCache();
        QCOMPARE(typeOf(f.path(), "new"), appendable ? std::string("text/new") : std::string("<none>"));
        QCOMPARE(typeOf(f.path(), "a"), std::string("text/a2"));
        QCOMPARE(typeOf(f.path(), "b"), bReadable ? std::string("text/b") : std::string("<none>"));
    }

    void firstRecordOfANameWins() {
        Folder f;
        // Two records share the name x.
        QVERIFY(f.write(record(entry("x", "first")) + record(entry("x", "second"))));
        // The lookup returns the first of the two.
        QCOMPARE(typeOf(f.path(), "x"), std::string("first"));
        TDescr3Rec x = entry("x", "updated");
        // The update rewrites the first record in place; the second keeps its type and the count
        // stays at two.
        WriteDescr(f.path(), x);
        std::vector<TDescr3Rec> all;
        QVERIFY(parseAll(f.bytes(), all));
        QCOMPARE(all.size(), std::size_t(2));
        QCOMPARE(all[0].ContentType, std::string("updated"));
        QCOMPARE(all[1].ContentType, std::string("second"));
    }

    void twoThreadsWriteOneFolder() {
        Folder f;
        // Both threads write through the same process's index cache.
        std::thread one(writeSeries, f.path(), "one-", 400);
        std::thread two(writeSeries, f.path(), "two-", 400);
        one.join();
        two.join();
        std::vector<TDescr3Rec> all;
        QVERIFY(parseAll(f.bytes(), all));
        // 400 names per thread, each stored once despite its two writes.
        QCOMPARE(all.size(), std::size_t(800));
        // Reads back through a fresh index, so the results come from the file and not from what
        // either thread cached.
        ClearDescrIndexCache();
        for (int i = 0; i < 400; ++i) {
            for (const std::string prefix : {"one-", "two-"}) {
                TDescr3Rec e;
                QVERIFY(ReadDescr(f.path(), prefix + std::to_string(i), e));
                QCOMPARE(e.ContentType, "type/" + prefix);
                // The update, not the first write, is the stored state.
                QCOMPARE(int(e.Unchanged), 1);
            }
        }
    }

    void twoProcessesWriteOneFolder() {
        Folder f;
        TDescr3Rec seed = entry("seed", "text/seed");
        WriteDescr(f.path(), seed);  // this process has an index before the other writer starts
        // The child starts with a copy of the parent's memory, cached index included, so both
        // processes hold an index of the same file.
        const pid_t child = fork();
        if (child == 0) {
            writeSeries(f.path(), "child-", 300);
            // _exit ends the child without running the exit handlers it inherited from the test
            // process.
            _exit(0);
        }
        QVERIFY(child > 0);
        writeSeries(f.path(), "parent-", 300);
        int status = 0;
        // Waits for the child first, so all its records are in the file before it is parsed.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::vector<TDescr3Rec> all;
        QVERIFY(parseAll(f.bytes(), all));
        // The seed plus 300 names from each process.
        QCOMPARE(all.size(), std::size_t(601));
        // This process's index follows the other writer's records too.
        for (int i = 0; i < 300; ++i) QCOMPARE(typeOf(f.path(), "child-" + std::to_string(i)), std::string("type/child-"));
    }

    void appendBehindTheIndexIsSeen() {
        Folder f;
        for (const char* n : {"a", "b"}) {
            TDescr3Rec e = entry(n, std::string("t/") + n);
            WriteDescr(f.path(), e);
        }
        // The index exists now and holds no c.
        QCOMPARE(typeOf(f.path(), "c"), std::string("<none>"));
        // Folder::write replaces the file's bytes directly, standing for a writer outside this
        // index.
        QVERIFY(f.write(f.bytes() + record(entry("c", "t/c"))));  // another writer appends
        QCOMPARE(typeOf(f.path(), "c"), std::string("t/c"));

        // It ends its list with a marker, then appends over that marker.
        QVERIFY(f.write(f.bytes() + QByteArray(12, '\0')));
        QCOMPARE(typeOf(f.path(), "d"), std::string("<none>"));
        // The other writer drops its marker, appends d and ends with a new marker.
        const QByteArray withD = f.bytes().chopped(12) + record(entry("d", "t/d")) + QByteArray(12, '\0');
        QVERIFY(f.write(withD));
        QCOMPARE(typeOf(f.path(), "d"), std::string("t/d"));
        TDescr3Rec e = entry("e", "t/e");
        WriteDescr(f.path(), e);
        // WriteDescr puts e over the twelve-byte marker rather than after it, so the file ends
        // with e's record.
        QCOMPARE(f.bytes(), withD.chopped(12) + record(e));

        // Another writer updates a record in place.
        QByteArray bytes = f.bytes();
        // b's record begins at byte 89, right after a's; from its byte 13 on, the same 76 bytes
        // are swapped as in damagedFiles.
        bytes.replace(89 + 13, 76, record(entry("b", "t/b2")).mid(13));
        QVERIFY(f.write(bytes));
        QCOMPARE(typeOf(f.path(), "b"), std::string("t/b2"));
        // The one rebuild is the index made at the first write; the appends, the marker and the
        // in-place change were all picked up without another.
        QCOMPARE(DescrIndexRebuilds(f.path()), uint64_t(1));  // all of it followed without a rebuild
    }

    // A rename gives the description file a new inode; writing in place keeps the old one.
    void rewrittenFileIsIndexedAgain_data() {
        QTest::addColumn<bool>("sameInode");
        QTest::newRow("replaced by rename") << false;
        QTest::newRow("rewritten in place") << true;
    }
    void rewrittenFileIsIndexedAgain() {
        QFETCH(bool, sameInode);
        Folder f;
        for (const char* n : {"a", "bb", "ccc"}) {
            TDescr3Rec e = entry(n, std::string("old/") + n);
            WriteDescr(f.path(), e);
        }
        // Builds the index for the old layout before the file changes.
        QCOMPARE(typeOf(f.path(), "ccc"), std::string("old/ccc"));
        // The new content is longer and puts every name at another offset.
        const QByteArray fresh = record(entry("long-name-first", "new/l")) + record(entry("ccc", "new/ccc")) +
                                 record(entry("a", "new/a")) + record(entry("bb", "new/bb"));
        if (sameInode) {
            QVERIFY(f.write(fresh));
        } else {
            // Written beside the description file and then renamed over it.
            QVERIFY(writeAll(f.file("tmp"), fresh));
            QVERIFY(::rename(f.file("tmp").c_str(), f.descr().c_str()) == 0);
        }
        QCOMPARE(typeOf(f.path(), "long-name-first"), std::string("new/l"));  // not in the old index
        for (const char* n : {"a", "bb", "ccc"}) QCOMPARE(typeOf(f.path(), n), std::string("new/") + n);
        TDescr3Rec bb = entry("bb", "new/bb2");
        // The update lands on the fourth record, bb's in the new layout; the count stays at four
        // and a's record keeps its type.
        WriteDescr(f.path(), bb);
        std::vector<TDescr3Rec> all;
        QVERIFY(parseAll(f.bytes(), all));
        QCOMPARE(all.size(), std::size_t(4));
        QCOMPARE(all[3].ContentType, std::string("new/bb2"));
        QCOMPARE(all[2].ContentType, std::string("new/a"));

        // With the file gone, the lookup must not answer from the old index.
        QVERIFY(QFile::remove(QString::fromStdString(f.descr())));
        QCOMPARE(typeOf(f.path(), "a"), std::string("<none>"));
    }

    void cacheKeepsTheMostRecentlyUsedFolders() {
        // A cache bounded to two folders.
        DescrIndexCache cache(2);
        cache.For("a");
        cache.For("b");
        cache.For("a");
        cache.For("c");  // evicts b, the least recently used
        QCOMPARE(cache.Size(), std::size_t(2));
        // a was used again before c came, so it stays and b goes.
        QVERIFY(cache.Peek("a") && cache.Peek("c") && !cache.Peek("b"));

        std::vector<std::unique_ptr<Folder>> folders;
        // Seventy folders with one record each; the first one's index is evicted by the later
        // ones, as the rebuild count of 0 shows.
        for (int i = 0; i < 70; ++i) {
            folders.push_back(std::make_unique<Folder>());
            TDescr3Rec e = entry("x", "t/" + std::to_string(i));
            WriteDescr(folders.back()->path(), e);
        }
        QCOMPARE(DescrIndexRebuilds(folders[0]->path()), uint64_t(0));  // evicted
        QCOMPARE(DescrIndexRebuilds(folders[69]->path()), uint64_t(1));
        // Evicted folders are indexed again when read, so every lookup still finds its own record.
        for (int i = 0; i < 70; ++i) QCOMPARE(typeOf(folders[i]->path(), "x"), "t/" + std::to_string(i));
    }
};

QTEST_GUILESS_MAIN(TestDescrIndex)
#include "test_descr_index.moc"
