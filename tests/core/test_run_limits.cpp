// The run rules beside the URL filter: the level rule, the existing-file
// rule, the count and total-size limits and the size filter of a reply.
#include "engine/urls/get_rec.h"
#include "engine/urls/run_limits.h"
#include "config/settings.h"

#include <QtTest>

using namespace quarrow;

// Checks the rules a crawl applies to each item alongside the URL filter. A page's level decides
// whether a found link is followed and at what level the new item starts. An item's depth below
// its Project decides how a file already on disk is treated. The Project's count and total-size
// limits, and its file group's size and content filters, decide whether a fetch may go on or must
// stop. Each slot builds its own TDClass, TGetRec and TFTRec. initTestCase installs default
// settings first, and newItemDefaults changes the global Params only for its own duration.
class TestRunLimits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetDefaultSettings(); }

    // Lev counts the hops still allowed. A page link at level 2 is followed at level 1, at level 1
    // it is followed at level 0, and at level 0 it is refused. Only a link that both consumes a
    // level and is a page link is refused there; frames and embedded items still come along. New
    // levels never drop below 0, and a negative level also refuses.
    void levelRule_data() {
        QTest::addColumn<int>("pageLev");
        QTest::addColumn<bool>("consumes");
        QTest::addColumn<bool>("pageLink");
        QTest::addColumn<bool>("fromScript");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<int>("newLev");
        QTest::newRow("page link at level 2") << 2 << true << true << false << true << 1;
        QTest::newRow("page link at level 1") << 1 << true << true << false << true << 0;
        QTest::newRow("page link at level 0") << 0 << true << true << false << false << 0;
        QTest::newRow("embedded at level 0") << 0 << false << false << false << true << 0;
        QTest::newRow("frame at level 0 (embedding, consumes)") << 0 << true << false << false << true << 0;
        QTest::newRow("link not consuming at level 0") << 0 << false << true << false << true << 0;
        QTest::newRow("embedded keeps the level") << 3 << false << false << false << true << 3;
        // Text found in a script costs a level even though the link does not consume one: 3
        // becomes 2.
        QTest::newRow("script text costs a level") << 3 << false << false << true << true << 2;
        QTest::newRow("negative level") << -1 << true << true << false << false << 0;
        // A very large level acts as no limit and simply counts down, so 1000003 becomes 1000002.
        QTest::newRow("no level limit") << 1000003 << true << true << false << true << 1000002;
    }

    void levelRule() {
        QFETCH(int, pageLev);
        QFETCH(bool, consumes);
        QFETCH(bool, pageLink);
        QFETCH(bool, fromScript);
        QFETCH(bool, follow);
        QFETCH(int, newLev);
        QCOMPARE(FollowLinkAtLevel(pageLev, consumes, pageLink), follow);
        QCOMPARE(FoundItemLevel(pageLev, consumes, fromScript), newLev);
    }

    // Depth is the Project's Lev minus the item's Lev, so an item at Lev 2 sits at depth 3. With
    // an existing file, FMGroup 0 fetches it conditionally, 1 fetches it normally and 2 never
    // fetches it again. FMGroup 3 skips files deeper than FM3Lev and fetches the others
    // conditionally. Without a file on disk, neither rule applies.
    void existingFile_data() {
        QTest::addColumn<int>("fmGroup");
        QTest::addColumn<int>("fm3Lev");
        QTest::addColumn<int>("itemLev");  // the Project's Lev is 5
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("notFetched");
        QTest::addColumn<bool>("conditional");
        QTest::newRow("modified only") << 0 << 0 << 5 << true << false << true;
        QTest::newRow("modified only, no file") << 0 << 0 << 5 << false << false << false;
        QTest::newRow("all files") << 1 << 0 << 5 << true << false << false;
        QTest::newRow("no existing files") << 2 << 0 << 5 << true << true << false;
        QTest::newRow("no existing files, no file") << 2 << 0 << 5 << false << false << false;
        QTest::newRow("skip deeper: depth 3 above 2") << 3 << 2 << 2 << true << true << false;
        // FM3Lev 2 with item Lev 3 gives depth 2, which is not above 2, so the fetch is
        // conditional. The next row's start item has depth 0, which is not above 0.
        QTest::newRow("skip deeper: depth 2 not above 2") << 3 << 2 << 3 << true << false << true;
        QTest::newRow("skip deeper: start item") << 3 << 0 << 5 << true << false << true;
        QTest::newRow("skip deeper: depth 1 above 0") << 3 << 0 << 4 << true << true << false;
    }

    void existingFile() {
        QFETCH(int, fmGroup);
        QFETCH(int, fm3Lev);
        QFETCH(int, itemLev);
        QFETCH(bool, exists);
        QFETCH(bool, notFetched);
        QFETCH(bool, conditional);
        TDClass project;
        project.Lev = 5;
        project.FMGroup = fmGroup;
        project.FM3Lev = fm3Lev;
        TGetRec item;
        item.Lev = itemLev;
        QCOMPARE(ItemDepthInRun(project, item), 5 - itemLev);
        QCOMPARE(ExistingFileNotFetched(project, item, exists), notFetched);
        QCOMPARE(ExistingFileConditional(project, item, exists), conditional);
    }

    // LimNumber 10 counts files already done: with 9 done a tenth may start, and with 10 the next
    // one is dropped. LimTSize is in KB, so 20 means 20480 bytes. The limit is reached only above
    // that, at 20481. Each limit counts only while its switch is on.
    void limits_data() {
        QTest::addColumn<bool>("numberOn");
        QTest::addColumn<int>("done");
        QTest::addColumn<bool>("sizeOn");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("reached");
        QTest::newRow("tenth file may start") << true << 9 << false << qint64(0) << false;
        QTest::newRow("eleventh start dropped") << true << 10 << false << qint64(0) << true;
        QTest::newRow("count limit off") << false << 50 << false << qint64(0) << false;
        QTest::newRow("exactly the total size") << false << 0 << true << qint64(20 * 1024) << false;
        QTest::newRow("one byte over the total size") << false << 0 << true << qint64(20 * 1024 + 1) << true;
        QTest::newRow("size limit off") << false << 0 << false << qint64(1) << false;
    }

    void limits() {
        QFETCH(bool, numberOn);
        QFETCH(int, done);
        QFETCH(bool, sizeOn);
        QFETCH(qint64, bytes);
        QFETCH(bool, reached);
        TDClass project;
        project.LimBNumber = numberOn;
        project.LimNumber = 10;
        project.LimBTSize = sizeOn;
        project.LimTSize = 20;
        project.DoneCount = done;
        project.BytesLoaded = bytes;
        QCOMPARE(LimitReached(project), reached);
    }

    // The bounds are in KB and inclusive. 2 KB is 2048 bytes, so 2047 is too small and 2048
    // passes; 10 KB is 10240, so 10241 is too large. A length of 0 is treated as unknown and
    // passes. Any length passes with the filter off or with a null group.
    void sizeFilter_data() {
        QTest::addColumn<bool>("filterOn");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("verdict");
        const int pass = int(TSizeVerdict::Pass), small = int(TSizeVerdict::TooSmall), large = int(TSizeVerdict::TooLarge);
        // Minimum 2 KB, maximum 10 KB.
        QTest::newRow("inside") << true << qint64(5000) << pass;
        QTest::newRow("below the minimum") << true << qint64(2047) << small;
        QTest::newRow("at the minimum") << true << qint64(2048) << pass;
        QTest::newRow("at the maximum") << true << qint64(10240) << pass;
        QTest::newRow("above the maximum") << true << qint64(10241) << large;
        QTest::newRow("unknown length") << true << qint64(0) << pass;
        QTest::newRow("filter off") << false << qint64(1) << pass;
    }

    void sizeFilter() {
        QFETCH(bool, filterOn);
        QFETCH(qint64, length);
        QFETCH(int, verdict);
        TFTRec group;
        group.SizeFilter = filterOn;
        group.MinOn = group.MaxOn = true;
        group.MinKB = 2;
        group.MaxKB = 10;
        QCOMPARE(int(SizeFilterVerdict(&group, length)), verdict);
        QCOMPARE(int(SizeFilterVerdict(nullptr, length)), int(TSizeVerdict::Pass));
    }

    // A default group aborts nothing. With Exclude on, image/gif is aborted but an HTML type with
    // a charset parameter is not. A null group never aborts.
    void excludedContent() {
        TFTRec group;
        QVERIFY(!ExcludedContentAbort(&group, "image/gif"));
        group.Exclude = true;
        QVERIFY(ExcludedContentAbort(&group, "image/gif"));
        QVERIFY(!ExcludedContentAbort(&group, "text/html; charset=utf-8"));
        QVERIFY(!ExcludedContentAbort(nullptr, "image/gif"));
    }

    // With LimBSize off the limit is 0, and with it on the limit is LimSize, 300. The file group's
    // MaxKB is used only when both SizeFilter and MaxOn are set, and then 50 is returned instead
    // of 300.
    void clientSizeLimit() {
        TDClass project;
        project.LimSize = 300;
        TGetRec item;
        QCOMPARE(ClientSizeLimitKB(project, item), 0);
        project.LimBSize = true;
        QCOMPARE(ClientSizeLimitKB(project, item), 300);
        TFTRec group;
        group.SizeFilter = true;
        group.MaxKB = 50;
        item.FileGroup = &group;
        QCOMPARE(ClientSizeLimitKB(project, item), 300);  // no maximum switched on
        group.MaxOn = true;
        QCOMPARE(ClientSizeLimitKB(project, item), 50);
    }

    // A new item takes its retry count from the global Params.ConnRetries when it is constructed.
    // The slot sets the global back to 0 at its end so that it does not leak into other slots.
    void newItemDefaults() {
        Params.ConnRetries = 4;
        TGetRec item;
        QCOMPARE(item.RetriesLeft, 4);
        QCOMPARE(item.StreamType(), kTypeDownloadItem);
        QVERIFY(item.URL.empty() && item.FName.empty() && item.Project == nullptr && item.FileGroup == nullptr);
        QVERIFY(!item.Img && !item.Srv && !item.Busy && !item.IsImage && !item.JavaClass && !item.NotifyOnly);
        QCOMPARE(item.Lev, 0);
        QCOMPARE(item.Depth, 0);
        Params.ConnRetries = 0;
    }
};

QTEST_APPLESS_MAIN(TestRunLimits)
#include "test_run_limits.moc"
