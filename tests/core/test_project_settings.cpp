// The keys of "quarrow-cli show" and "set": each value reaches the field the
// properties dialog edits and reads back as it was written; values outside
// the dialog's bounds are refused with the key's name and change nothing;
// the password is never shown.
#include "projects/project.h"
#include "projects/project_ranges.h"
#include "shell/project_settings.h"
#include "config/settings.h"

#include <QtTest>

using namespace quarrow;

namespace {

// An unknown key yields the text "(no such key)" instead of following a null pointer, so a
// comparison fails with a readable value.
std::string shown(const TDClass& p, const char* key) {
    const ProjectSettingKey* k = FindProjectSettingKey(key);
    return k ? k->Show(p) : "(no such key)";
}

// Each assignment splits at its first '=', so any later '=' or ':' stays in the value; all of them
// go to ApplyProjectSettings in one call, which matters because a batch is taken or refused as a
// whole.
std::vector<std::string> apply(TDClass& p, const QStringList& assignments) {
    std::vector<SettingAssignment> list;
    for (const QString& a : assignments) {
        const qsizetype equals = a.indexOf('=');
        list.push_back({a.left(equals).toStdString(), a.mid(equals + 1).toStdString()});
    }
    return ApplyProjectSettings(p, list);
}

// The problems in one line, for a failure's message.
std::string said(const std::vector<std::string>& problems) {
    // Every problem, the last one too, is followed by "; ", which is why callers compare its start
    // only.
    std::string text;
    for (const std::string& p : problems) text += p + "; ";
    return text;
}

// Level 3 differs from the level=1 that the bad-value test's batch tries to set, so an unchanged
// Lev shows that the batch was refused.
void makeProject(TDClass& p) {
    p.ResetToDefaults();
    p.Caption = "Site";
    p.URL = "http://example.com/";
    p.Lev = 3;
}

}  // namespace

// Projects are checked through the same keys the command line uses: set applies them and show
// prints them back.
class TestProjectSettings : public QObject {
    Q_OBJECT

private slots:
    // The global settings are reset once, before the first test.
    void initTestCase() { SetDefaultSettings(); }

    // Each value as written, and as show prints it back.
    void roundTrip_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shownBack");
        QTest::newRow("level") << "level" << "7" << "7";
        QTest::newRow("no level limit") << "level" << "inf" << "inf";
        // Sizes read back in kilobytes: 20m is 20 × 1024 = 20480k, and 1500 bytes is about 1.46k,
        // rounded up to 2k.
        QTest::newRow("quota in megabytes") << "quota" << "20m" << "20480k";
        QTest::newRow("quota in bytes, rounded up") << "quota" << "1500" << "2k";
        QTest::newRow("quota off") << "quota" << "off" << "off";
        QTest::newRow("max-files") << "max-files" << "250" << "250";
        // Choice values are matched regardless of case and shown in lower case.
        QTest::newRow("existing files") << "existing-files" << "No-Clobber" << "no-clobber";
        QTest::newRow("translate") << "translate" << "online" << "online";
        QTest::newRow("no translation") << "translate" << "none" << "none";
        QTest::newRow("span") << "span" << "domain" << "domain";
        // Protocols are shown in a fixed order, not in the order given.
        QTest::newRow("protocols") << "protocols" << "ftp, http" << "http, ftp";
        QTest::newRow("no protocol") << "protocols" << "none" << "none";
        // List entries are trimmed, empty ones are dropped, and an "(off)" mark stays with its
        // entry.
        QTest::newRow("a list with an entry switched off") << "exclude-directories" << " /a/ ,/b/ (off),, "
                                                           << "/a/, /b/ (off)";
        QTest::newRow("an empty list") << "domains" << "" << "";
        QTest::newRow("a category") << "video" << "off" << "off";
        QTest::newRow("its extensions") << "video.extensions" << "mp4, avi (off)" << "mp4, avi (off)";
        QTest::newRow("its largest size") << "video.max-size" << "50MB" << "51200k";
        QTest::newRow("where it comes from") << "images.from" << "start-server" << "start-server";
        QTest::newRow("schedule") << "schedule" << "weekly" << "weekly";
        // The hour is padded to two digits.
        QTest::newRow("schedule time") << "schedule-time" << "7:05" << "07:05";
        QTest::newRow("schedule day") << "schedule-day" << "31" << "31";
        QTest::newRow("schedule month") << "schedule-month" << "December" << "december";
        // yes is taken as a switch value and shown as on.
        QTest::newRow("switch") << "schedule-once" << "yes" << "on";
        // Runs of spaces and tabs between hosts become one space, and the ends are trimmed.
        QTest::newRow("trusted hosts") << "no-check-certificate" << "  a.test \t b.test " << "a.test b.test";
        QTest::newRow("session words") << "session-exclude" << "logout, bye" << "logout, bye";
        // A password that is set is only ever shown as (set), and an empty one as empty.
        QTest::newRow("password") << "password" << "s3cret" << "(set)";
        QTest::newRow("no password") << "password" << "" << "";
        // Keys are taken in any case; show is asked by the lower-cased key at the end of
        // roundTrip.
        QTest::newRow("key in capitals") << "LEVEL" << "2" << "2";
        QTest::newRow("robots") << "robots" << "on" << "on";
        QTest::newRow("user agent") << "user-agent" << " Mozilla/5.0 (X11) " << "Mozilla/5.0 (X11)";
    }
    void roundTrip() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, shownBack);
        TDClass p;
        makeProject(p);
        const std::vector<std::string> problems = apply(p, {key + "=" + value});
        QVERIFY2(problems.empty(), said(problems).c_str());
        QCOMPARE(QString::fromStdString(shown(p, key.toLower().toUtf8().constData())), shownBack);
    }

    // The fields the dialog edits, as set by their keys.
    void valuesReachTheDialogsFields() {
        TDClass p;
        makeProject(p);
        // FM3Lev starts above the level the batch sets, so the pull-down checked below can be
        // seen.
        p.FM3Lev = 3;
        const std::vector<std::string> problems =
            apply(p, {"quota=20m", "max-files=250", "span=domain", "video=off", "video.max-size=50m",
                      "exclude-directories=/a/, /b/ (off)", "protocols=http,ftp", "translate=none",
                      "schedule-day=31", "password=s3cret", "protected-sites=stop", "level=2", "java-classes=on"});
        QVERIFY(problems.empty());
        // A quota turns on its flag and is stored in kilobytes; max-files likewise turns on its
        // own flag.
        QVERIFY(p.LimBTSize && p.LimTSize == 20480);
        QVERIFY(p.LimBNumber && p.LimNumber == 250);
        QCOMPARE(p.RSrvsBx, 3);
        const TFTRec& video = p.FileTypes[ftVideo];
        // video=off excludes the category, and a largest size turns on the size filter with only
        // its upper bound.
        QVERIFY(video.Exclude && video.SizeFilter && video.MaxOn && !video.MinOn);
        QCOMPARE(video.MaxKB, 51200);
        QCOMPARE(p.RPathEx, (std::vector<std::string>{"/a/", "/b/", " xo"}));
        QCOMPARE(p.RProtBx, 2);
        QCOMPARE(p.RProt, 3);
        QVERIFY(p.LTranslate);
        // schedule-day=31 is stored as 30, so Day counts from zero.
        QCOMPARE(p.Day, 30);
        QCOMPARE(p.Psw, std::string("s3cret"));
        QCOMPARE(p.pswMethod, 3);
        QVERIFY(p.EnableJava);
        // As the dialog's spin box does, a lower level pulls the level of
        // "skip existing files" down with it.
        QCOMPARE(p.Lev, 2);
        QCOMPARE(p.FM3Lev, 2);
        // No limit keeps the level for when the limit comes back.
        QVERIFY(apply(p, {"level=inf"}).empty());
        // Lev = 2 becomes 2 + kLevelLimitOff, so taking the offset away gives 2 back.
        QCOMPARE(p.Lev, 2 + kLevelLimitOff);
        // The size bound off: the category loads every size again.
        QVERIFY(apply(p, {"video.max-size=off"}).empty());
        QVERIFY(!p.FileTypes[ftVideo].SizeFilter);
        // The password stays hidden after later assignments.
        QCOMPARE(shown(p, "password"), std::string("(set)"));
    }

    // Header lines: given once per line, together they replace the list;
    // an empty one clears it.
    void headersAreGivenOncePerLine() {
        TDClass p;
        makeProject(p);
        p.Headers = {"X-Old: 1"};
        // The level=4 between the header lines does not split them: both lines replace X-Old, in
        // the order given.
        QVERIFY(apply(p, {"header=Accept-Language: de, en", "level=4", "header=X-Token: a:b"}).empty());
        QCOMPARE(p.Headers, (std::vector<std::string>{"Accept-Language: de, en", "X-Token: a:b"}));
        // show joins the lines with newlines.
        QCOMPARE(shown(p, "header"), std::string("Accept-Language: de, en\nX-Token: a:b"));
        QVERIFY(apply(p, {"header="}).empty());
        QVERIFY(p.Headers.empty());
        // One bad line refuses the whole set of header lines, the good one too, and names all of
        // them in one problem; the list stays empty.
        const std::vector<std::string> refused = apply(p, {"header=X-A: 1", "header=no colon"});
        QCOMPARE(refused, std::vector<std::string>{"header takes a line \"Name: value\", not 'X-A: 1', 'no colon'"});
        QVERIFY(p.Headers.empty());
    }

    // Each key reads back what show printed, so show's lines can be fed to set.
    void everyShownValueIsTakenBack() {
        TDClass p;
        makeProject(p);
        // With the password empty, show prints an empty value, which set takes back as empty, so
        // this key can go through the loop like the others.
        p.Psw.clear();
        for (const ProjectSettingKey& key : ProjectSettingKeys()) {
            // Each key starts from its own copy of the same project, so one key's value cannot
            // hide another key's failure.
            TDClass copy;
            copy.Assign(p);
            const std::string value = key.Show(p);
            const std::vector<std::string> problems = apply(copy, {QString::fromStdString(key.Name + "=" + value)});
            QVERIFY2(problems.empty(), (key.Name + ": " + said(problems)).c_str());
            QCOMPARE(key.Show(copy), value);
        }
    }

    // Values outside the dialog's bounds: refused with the key's name, and
    // nothing changes, not even the keys given before the bad one.
    void badValuesChangeNothing_data() {
        QTest::addColumn<QString>("assignment");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a size with an unknown unit") << "quota=5q" << "quota takes off or a size up to 2000000000k";
        // One past the 2000000000k bound is refused.
        QTest::newRow("a quota over the dialog's") << "quota=2000000001k" << "quota takes off or a size up to 2000000000k";
        QTest::newRow("a count over the dialog's") << "max-files=2000000001" << "max-files takes off or a number from 0 to 2000000000";
        QTest::newRow("a level over the dialog's") << "level=1000" << "level takes inf or a number from 0 to 999";
        QTest::newRow("a negative level") << "level=-1" << "level takes inf or a number";
        // The bound is the level set earlier in the same batch, 1, not the project's 3.
        QTest::newRow("skipping above the level") << "existing-files-level=4"
                                                  << "existing-files-level takes a number from 0 to the level, 1";
        // Hours run from 0 to 23, so 24:00 is refused.
        QTest::newRow("a time past midnight") << "schedule-time=24:00" << "schedule-time takes a time";
        QTest::newRow("a day of no month") << "schedule-day=32" << "schedule-day takes a day from 1 to 31";
        QTest::newRow("a choice of none") << "span=planet" << "span takes all, domain, server, custom, not 'planet'";
        QTest::newRow("a switch of neither") << "video=maybe" << "video takes on or off";
        QTest::newRow("an unknown protocol") << "protocols=gopher" << "protocols takes all, start, none";
        QTest::newRow("no address") << "url= " << "url takes an address";
        // A scheme with no server after it is refused.
        QTest::newRow("an address of no server") << "url=http://" << "url cannot take http://";
        QTest::newRow("no name") << "name=" << "name takes a name that is not empty";
        QTest::newRow("a category size too large") << "text.min-size=3000g" << "text.min-size takes off or a size";
        QTest::newRow("an unknown key") << "colour=red" << "unknown key 'colour'";
        // A carriage return counts as a line break and is refused in both keys.
        QTest::newRow("a user agent of two lines") << "user-agent=a\rX-Evil: 1" << "user-agent must not hold a line break";
        QTest::newRow("a header with a carriage return") << "header=X-A: 1\rX-B: 2" << "header must not hold a line break";
    }
    void badValuesChangeNothing() {
        QFETCH(QString, assignment);
        QFETCH(QString, problem);
        TDClass p;
        makeProject(p);
        // Two good assignments go before the bad one, and the bad one must be the only problem
        // reported.
        const std::vector<std::string> problems = apply(p, {"level=1", "max-files=10", assignment});
        QVERIFY2(problems.size() == 1, said(problems).c_str());
        QVERIFY2(QString::fromStdString(said(problems)).startsWith(problem), said(problems).c_str());
        // Nothing of the batch was applied: Lev is still 3 rather than 1, the file count limit is
        // still off and the address is unchanged.
        QCOMPARE(p.Lev, 3);
        QVERIFY(!p.LimBNumber);
        QCOMPARE(p.URL, std::string("http://example.com/"));
    }
};

QTEST_GUILESS_MAIN(TestProjectSettings)
#include "test_project_settings.moc"
