// Description files: the record codec, looking up and writing entries, the
// older file format, damaged files, and the folder indexes that must follow
// other writers (a second thread, a second copy of the program).
//
// The fixtures under fixtures/descr/ were written once by a short Python
// script with struct.pack, independently of this codec:
//   dv3/Descr.DV3: records laid out as struct.pack('<iii', RecordSize,
//     NameLen, ExtraLen) + name + extra + struct.pack('<I', RunDay) + length
//     byte + 30 date bytes + length byte + 39 type bytes + Unchanged byte:
//       offset 0   "index.html", RunDay 45000, " Tue, 15 Nov 1994 08:12:31 GMT",
//                  "text/html", Unchanged 0, unused bytes 0x00 (98 bytes)
//       offset 98  RecordSize 0, "logo.gif", extra "x1", RunDay 44000, "",
//                  "image/gif", Unchanged 1, unused bytes 0xCC (98 bytes)
//       offset 196 "page@q=1.htm", RunDay 45001, " Wed, 01 Jan 2020 00:00:00 GMT",
//                  "text/html; charset=iso-8859-1", Unchanged 1, zeros (100 bytes)
//       offset 296 a 12-byte all-zero end marker (file size 308)
//   dat/Descr.Dat: 202-byte records, length byte + 100 name bytes, length
//     byte + 99 date bytes, page byte, unused bytes 0xEE:
//       "old.htm" / "Mon, 02 Feb 1998 10:00:00 GMT and a tail past thirty" / 1
//       "pic.jpg" / "Tue, 03 Mar 1998 11:00:00 GMT" / 0
//       "framed.htm" / "" / 0
//       "cut.htm" / "x" / 1, cut after 150 bytes (file size 756)
#include "store/descr_file.h"
#include "store/descr_record.h"
#include "store/local_store.h"
#include "support/descr_support.h"

#include <QtTest>

using namespace quarrow;
using namespace quarrow::test;

// Tests share two globals, the run stamp and a cache of folder indexes. The run stamp is set once,
// and the cache is emptied before every test.
class TestDescrFile : public QObject {
    Q_OBJECT

private slots:
    // WriteDescr stores the whole part of this stamp as RunDay. The later checks expect 45500
    // after every write.
    void initTestCase() { SetRunStamp(45500.4); }
    // Without this, an index cached for a folder by one test could answer lookups in another
    // test's folder.
    void init() { ClearDescrIndexCache(); }

    // ---- codec ---------------------------------------------------------------

    void recordLayoutIsByteExact() {
        // The fields in order are Name, Extra, RunDay, LastModified, ContentType and Unchanged.
        TDescr3Rec e{"a.htm", "", 45500, " Sat, 01 Feb 2003 04:05:06 GMT", "text/plain", 1};
        // The fixed size is 88 bytes: a 12-byte header, 4 for RunDay, 31 for the date field
        // (length byte plus 30), 40 for the type field (length byte plus 39) and 1 for Unchanged.
        // The name's 5 bytes bring it to 93.
        QByteArray expected = le32(88 + 5) + le32(5) + le32(0) + "a.htm" + le32(45500) +
                              shortField(e.LastModified, 30) + shortField(e.ContentType, 39) + char(1);
        QCOMPARE(expected.size(), 93);
        QCOMPARE(QByteArray::fromStdString(EncodeDescrRecord(e)), expected);
        // EncodeDescrFixed is the record without its 12-byte header and 5-byte name. That skips 17
        // bytes and leaves 76.
        QCOMPARE(QByteArray::fromStdString(EncodeDescrFixed(e)), expected.mid(17));

        // The same entry with an extra text: the texts follow each other.
        e.Extra = "xy";
        // The 2 extra bytes raise RecordSize to 95 and ExtraLen to 2, and the extra text follows
        // the name directly.
        QCOMPARE(QByteArray::fromStdString(EncodeDescrRecord(e)).left(19), le32(95) + le32(5) + le32(2) + "a.htmxy");
    }

    void fixtureRecordsMatchTheCodec() {
        const QByteArray fixture = readAll(fixturePath("dv3/Descr.DV3"));
        QCOMPARE(fixture.size(), 308);
        const TDescr3Rec index{"index.html", "", 45000, " Tue, 15 Nov 1994 08:12:31 GMT", "text/html", 0};
        const TDescr3Rec page{"page@q=1.htm", "", 45001, " Wed, 01 Jan 2020 00:00:00 GMT",
                              "text/html; charset=iso-8859-1", 1};
        // Records written by the independent script match the codec: index.html is 88 + 10 = 98
        // bytes, and page@q=1.htm is 88 + 12 = 100.
        QCOMPARE(QByteArray::fromStdString(EncodeDescrRecord(index)), fixture.mid(0, 98));
        QCOMPARE(QByteArray::fromStdString(EncodeDescrRecord(page)), fixture.mid(196, 100));

        // RecordSize 0 is computed; undefined bytes after the used lengths are ignored.
        TDescr3Rec logo;
        // RecordSize is 0 here, so the size is computed as 88 + 8 (name) + 2 (extra) = 98, which
        // is the number of bytes consumed.
        QCOMPARE(DecodeDescrRecord(fixture.mid(98).toStdString(), logo), std::size_t(98));
        QCOMPARE(logo.Name, std::string("logo.gif"));
        QCOMPARE(logo.Extra, std::string("x1"));
        QCOMPARE(logo.RunDay, 44000u);
        QCOMPARE(logo.LastModified, std::string());
        QCOMPARE(logo.ContentType, std::string("image/gif"));
        QCOMPARE(int(logo.Unchanged), 1);
        // The 12 zero bytes at offset 296 decode as the end marker, and 0 bytes are consumed.
        QCOMPARE(DecodeDescrRecord(fixture.mid(296).toStdString(), logo), std::size_t(0));  // end marker
    }

    void decodeHeader_data() {
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<int>("nameLen");
        QTest::addColumn<int>("extraLen");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        const int rec = int(DescrHeaderKind::Record), end = int(DescrHeaderKind::EndMarker),
                  bad = int(DescrHeaderKind::Damaged);
        QTest::newRow("plain") << 98 << 10 << 0 << rec << 98;
        // A RecordSize of 0 is computed as 88 + 8 + 2 = 98.
        QTest::newRow("size 0 is computed") << 0 << 8 << 2 << rec << 98;
        // A larger stated size is kept, so a reader skips any bytes beyond the used fields.
        QTest::newRow("larger size is kept") << 500 << 8 << 0 << rec << 500;
        QTest::newRow("empty name") << 88 << 0 << 0 << rec << 88;
        QTest::newRow("end marker") << 0 << 0 << 0 << end << 0;
        // A zero size with a zero name length is the end marker, whatever the extra length says.
        QTest::newRow("end marker with extra length") << 0 << 0 << 7 << end << 0;
        QTest::newRow("negative name length") << 98 << -10 << 0 << bad << 98;
        QTest::newRow("negative extra length") << 98 << 10 << -1 << bad << 98;
        // 20 is less than the header plus name, 12 + 10. The header is damaged, and the stated
        // size is still reported.
        QTest::newRow("size below 12 + name") << 20 << 10 << 0 << bad << 20;
        // 97 is one byte short of 88 + 10.
        QTest::newRow("size below 88 + texts") << 97 << 10 << 0 << bad << 97;
        QTest::newRow("negative size") << -1 << 10 << 0 << bad << -1;
        // With a zero size, the size would be computed from this name length. Instead the header
        // is reported damaged, and RecordSize stays 0.
        QTest::newRow("absurd name length") << 0 << 0x7FFFFFFF << 0 << bad << 0;
    }
    void decodeHeader() {
        QFETCH(int, recordSize);
        QFETCH(int, nameLen);
        QFETCH(int, extraLen);
        QFETCH(int, kind);
        QFETCH(int, size);
        const QByteArray bytes = le32(recordSize) + le32(nameLen) + le32(extraLen);
        DescrHeader h;
        // DecodeDescrHeader reads its 12 bytes from a raw pointer, so the caller must supply at
        // least 12.
        QCOMPARE(int(DecodeDescrHeader(bytes.constData(), h)), kind);
        QCOMPARE(h.RecordSize, int64_t(size));
    }

    void cutText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray type = "text/html; charset=windows-1252; foo=barbaz";
        QTest::newRow("long content type") << type << 39 << type.left(39);
        QTest::newRow("exactly 39") << type.left(39) << 39 << type.left(39);
        QTest::newRow("shorter") << QByteArray("text/css") << 39 << QByteArray("text/css");
        // A cut after 4 bytes would split the two-byte sequence after "abc", so the cut moves back
        // to 3.
        QTest::newRow("utf-8 pair split") << QByteArray("abc\xC3\xA9z") << 4 << QByteArray("abc");
        QTest::newRow("utf-8 pair whole") << QByteArray("abc\xC3\xA9z") << 5 << QByteArray("abc\xC3\xA9");
        // The three-byte sequence starts at index 2, and a 4-byte cut would end inside it, so only
        // "ab" is kept.
        QTest::newRow("utf-8 triple split late") << QByteArray("ab\xE2\x82\xACz") << 4 << QByteArray("ab");
        QTest::newRow("utf-8 four split") << QByteArray("a\xF0\x9F\x98\x80") << 3 << QByteArray("a");
        // The byte 0xE9 followed by 's' is not a complete UTF-8 sequence, so the cut stays at
        // exactly 4.
        QTest::newRow("latin-1 cut exactly") << QByteArray("caf\xE9s et th\xE9") << 4 << QByteArray("caf\xE9");
        // Continuation bytes with no lead byte before them do not move the cut; it stays at 3.
        QTest::newRow("stray continuations cut exactly") << QByteArray("\x80\x80\x80\x80\x80") << 3
                                                          << QByteArray("\x80\x80\x80");
    }
    void cutText() {
        QFETCH(QByteArray, text);
        QFETCH(int, max);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(CutDescrText(text.toStdString(), std::size_t(max))), expected);
    }

    // ---- reading and writing -------------------------------------------------

    void readFixture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<uint>("runDay");
        QTest::newRow("first") << "index.html" << true << "text/html" << 45000u;
        QTest::newRow("record size 0, extra text") << "logo.gif" << true << "image/gif" << 44000u;
        QTest::newRow("behind the computed size") << "page@q=1.htm" << true << "text/html; charset=iso-8859-1"
                                                  << 45001u;
        // Lookups compare whole names and are case-sensitive, so neither the capitalized name nor
        // a prefix matches.
        QTest::newRow("case differs") << "Index.html" << false << "" << 0u;
        QTest::newRow("prefix only") << "index.htm" << false << "" << 0u;
        QTest::newRow("missing") << "none.gif" << false << "" << 0u;
    }
    void readFixture() {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QFETCH(QString, contentType);
        QFETCH(uint, runDay);
        // The fixture is copied into a fresh folder under the current description file name.
        const Folder f = Folder::withFixture("dv3/Descr.DV3", kDescrFileName);
        TDescr3Rec e;
        QCOMPARE(ReadDescr(f.path(), name.toStdString(), e), found);
        if (!found) return;
        QCOMPARE(e.Name, name.toStdString());
        QCOMPARE(e.ContentType, contentType.toStdString());
        QCOMPARE(e.RunDay, runDay);
        // A lookup leaves every byte of the file unchanged.
        QCOMPARE(f.bytes(), readAll(fixturePath("dv3/Descr.DV3")));  // reading changes nothing
    }

    void updateInPlaceRewritesOnlyTheFixedPart() {
        const Folder f = Folder::withFixture("dv3/Descr.DV3", kDescrFileName);
        const QByteArray before = f.bytes();
        // Extra is "ignored" and RunDay is 0, but the update writes only the fixed part. The
        // content type is longer than 39 bytes.
        TDescr3Rec e{"logo.gif", "ignored", 0, " Sun, 06 Nov 1994 08:49:37 GMT",
                     "image/gif; a-parameter-that-makes-it-longer-than-39", 0};
        WriteDescr(f.path() + "/", e);
        // WriteDescr stores the run stamp's day back into the caller's entry.
        QCOMPARE(e.RunDay, 45500u);
        const QByteArray after = f.bytes();
        QCOMPARE(after.size(), before.size());
        // Header (RecordSize 0 kept), name and extra text untouched; the whole
        // 31- and 40-byte fields rewritten (the 0xCC filler is gone).
        const int fixedAt = 98 + 12 + 8 + 2;
        QCOMPARE(after.left(fixedAt), before.left(fixedAt));
        // Everything after the 76 fixed bytes, the third record and the end marker included, is
        // unchanged.
        QCOMPARE(after.mid(fixedAt + 76), before.mid(fixedAt + 76));
        TDescr3Rec stored = e;
        // The stored content type is the first 39 bytes of the one passed in.
        stored.ContentType = e.ContentType.substr(0, 39);
        QCOMPARE(after.mid(fixedAt, 76), QByteArray::fromStdString(EncodeDescrFixed(stored)));
        QVERIFY(!after.mid(fixedAt, 76).contains('\xCC'));

        // Clearing the cache makes the lookup read the file again instead of using the index built
        // by the write.
        ClearDescrIndexCache();
        TDescr3Rec back;
        QVERIFY(ReadDescr(f.path(), "logo.gif", back));
        QCOMPARE(back.Extra, std::string("x1"));
        QCOMPARE(back.ContentType, std::string("image/gif; a-parameter-that-makes-it-lo"));
        QCOMPARE(back.LastModified, e.LastModified);
        QCOMPARE(back.RunDay, 45500u);
        QCOMPARE(int(back.Unchanged), 0);
    }

    void appendGoesOverTheEndMarker() {
        const Folder f = Folder::withFixture("dv3/Descr.DV3", kDescrFileName);
        const QByteArray before = f.bytes();
        TDescr3Rec e{"new.css", "", 0, "", "text/css", 0};
        WriteDescr(f.path(), e);
        // The new record is written at offset 296, over the end marker. Nothing follows it, and
        // the file simply ends.
        QCOMPARE(f.bytes(), before.left(296) + QByteArray::fromStdString(EncodeDescrRecord(e)));
        for (const char* name : {"index.html", "logo.gif", "page@q=1.htm", "new.css"}) {
            TDescr3Rec back;
            QVERIFY2(ReadDescr(f.path(), name, back), name);
        }
    }

    void appendBehindAMarkerFollowedByBytesKeepsTheListEnded() {
        Folder f;
        const TDescr3Rec a{"a", "", 45500, "", "text/a", 0};
        const QByteArray junk(300, 'J');
        // A 12-byte end marker is followed by 300 bytes of junk, so the record list ends before
        // the file does.
        f.write(record(a) + QByteArray(12, '\0') + junk);
        TDescr3Rec b{"b", "", 0, "", "text/b", 0};
        WriteDescr(f.path(), b);
        // Record b overwrites the old marker, and a new marker is written right after it. The
        // remaining junk, 300 minus b's size, keeps its place, and the file length does not
        // change.
        QCOMPARE(f.bytes(), record(a) + record(b) + QByteArray(12, '\0') + junk.mid(record(b).size()));
        TDescr3Rec c{"c", "", 0, "", "text/c", 0};
        WriteDescr(f.path(), c);
        // Reading a, b and c with an empty cache shows that each append left a readable list
        // ending in a marker.
        ClearDescrIndexCache();
        for (const char* name : {"a", "b", "c"}) {
            TDescr3Rec back;
            QVERIFY2(ReadDescr(f.path(), name, back), name);
        }
    }

    void newFileIsByteExactAndFolderIsNotCreated() {
        Folder f;
        // record(a) and record(b) are built after the writes, so they see the RunDay of 45500 that
        // WriteDescr stored back into a and b.
        TDescr3Rec a{"a.html", "", 7, "", "text/html", 0}, b{"b.gif", "", 7, " x", "image/gif", 1};
        WriteDescr(f.path(), a);
        WriteDescr(f.path(), b);
        QCOMPARE(f.bytes(), record(a) + record(b));

        // Writing into a folder that does not exist creates neither the folder nor a file.
        const std::string missing = f.path() + "/no/such/folder";
        WriteDescr(missing, a);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(missing)));
        TDescr3Rec back;
        QVERIFY(!ReadDescr(missing, "a.html", back));
        // An empty folder path finds nothing.
        QVERIFY(!ReadDescr("", "a.html", back));
    }

    void olderFileIsTheFallback_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("lastModified");
        QTest::addColumn<QString>("contentType");
        // The 30 date bytes kept here end in a space; the type text/html comes from the page byte
        // 1.
        QTest::newRow("page byte") << "old.htm" << false << true << "Mon, 02 Feb 1998 10:00:00 GMT " << "text/html";
        QTest::newRow("not a page") << "pic.jpg" << false << true << "Tue, 03 Mar 1998 11:00:00 GMT" << "";
        // With page byte 0, the content type stays empty unless a name.primary file lies beside
        // the entry, in which case it reads as text/html.
        QTest::newRow("no primary copy") << "framed.htm" << false << true << "" << "";
        QTest::newRow("primary copy") << "framed.htm" << true << true << "" << "text/html";
        // A record cut after 150 of its 202 bytes is not found.
        QTest::newRow("record cut short") << "cut.htm" << false << false << "" << "";
        QTest::newRow("missing") << "gone.htm" << false << false << "" << "";
    }
    void olderFileIsTheFallback() {
        QFETCH(QString, name);
        QFETCH(bool, primary);
        QFETCH(bool, found);
        QFETCH(QString, lastModified);
        QFETCH(QString, contentType);
        const Folder f = Folder::withFixture("dat/Descr.Dat", kOldDescrFileName);
        if (primary) QVERIFY(writeAll(f.file(name.toStdString() + ".primary"), "<html>"));
        // A current file that lacks the name does not hide the older one.
        TDescr3Rec other{"other.htm", "", 0, "", "text/html", 0};
        // A current file now exists but lacks the name looked up, and the lookup still falls back
        // to the older file.
        WriteDescr(f.path(), other);
        TDescr3Rec e;
        // Unchanged starts at 9, so the check below shows that the read sets it to 0.
        e.Unchanged = 9;
        QCOMPARE(ReadDescr(f.path(), name.toStdString(), e), found);
        if (!found) return;
        QCOMPARE(e.Name, name.toStdString());
        // Entries from the older file come back with RunDay 1.
        QCOMPARE(e.RunDay, 1u);
        QCOMPARE(e.LastModified, lastModified.toStdString());
        QCOMPARE(e.ContentType, contentType.toStdString());
        QCOMPARE(int(e.Unchanged), 0);
        QCOMPARE(e.Extra, std::string());

        // Once the current file holds the name, it wins.
        TDescr3Rec now{name.toStdString(), "", 0, " new", "text/new", 1};
        WriteDescr(f.path(), now);
        QVERIFY(ReadDescr(f.path(), name.toStdString(), e));
        QCOMPARE(e.ContentType, std::string("text/new"));
        // The current record wins, with the RunDay of 45500 set by the write.
        QCOMPARE(e.RunDay, 45500u);
    }

    void namesAreDataNeverPaths() {
        Folder parent;
        const std::string folder = parent.path() + "/site";
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        // A .primary file in the parent folder, which a path-like name could reach if it were used
        // as a path.
        QVERIFY(writeAll(parent.file("evil.primary"), "x"));
        // An older file whose entry is named like a path out of the folder.
        QVERIFY(writeAll(folder + "/" + kOldDescrFileName, oldRecord("../evil", "", 0)));
        TDescr3Rec back;
        QVERIFY(ReadDescr(folder, "../evil", back));
        QCOMPARE(back.ContentType, std::string());  // the parent's evil.primary is not looked at

        // Path-like names and the empty name are written as entries in the folder's own
        // description file.
        const char* names[] = {"..", ".", "a/b", "../Descr.DV3", "/etc/passwd", ""};
        for (const char* name : names) {
            TDescr3Rec e{name, "", 0, "", std::string("type ") + name, 0};
            WriteDescr(folder, e);
        }
        // The parent folder still holds only its own file.
        QCOMPARE(QDir(QString::fromStdString(parent.path())).entryList(QDir::Files),
                 QStringList{"evil.primary"});
        // Only the two description files exist in the folder. None of the names created a file.
        QCOMPARE(QDir(QString::fromStdString(folder)).entryList(QDir::Files),
                 QStringList({QString(kOldDescrFileName), QString(kDescrFileName)}));
        ClearDescrIndexCache();
        for (const char* name : names) {
            // With the cache empty, each name reads back the type written for it, so each is
            // stored and found as a plain key.
            QVERIFY2(ReadDescr(folder, name, back), name);
            QCOMPARE(back.ContentType, std::string("type ") + name);
        }
    }
};

QTEST_GUILESS_MAIN(TestDescrFile)
#include "test_descr_file.moc"
