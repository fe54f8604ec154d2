// The sorted string list: order, duplicates, positions, change events, text
// and file forms, and agreement with std::set on a large random workload.
#include "platform/sorted_string_list.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>
#include <set>

using namespace quarrow;

class TestSortedStringList : public QObject {
    Q_OBJECT

private slots:
    void caseInsensitiveByDefault() {
        SortedStringList l;
        int changes = 0;
        l.OnChange = [&changes] { ++changes; };
        // Add returns the entry's sorted position: beta goes to 0 in the empty list, Alpha sorts
        // before it ignoring case, and gamma lands at 2.
        QCOMPARE(l.Add("beta"), 0);
        QCOMPARE(l.Add("Alpha"), 0);
        QCOMPARE(l.Add("gamma"), 2);
        QCOMPARE(changes, 3);
        // A duplicate returns the position of the entry already there and fires no change, so the
        // count stays 3.
        QCOMPARE(l.Add("ALPHA"), 0);  // equal ignoring case: not added
        QCOMPARE(l.Add("beta"), 1);
        QCOMPARE(changes, 3);
        QCOMPARE(l.ToVector(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
        QCOMPARE(l.IndexOf("GAMMA"), 2);
        QCOMPARE(l.IndexOf("delta"), -1);
        int at = -1;
        QVERIFY(!l.Find("delta", at));
        // On a miss Find sets the position the string would take: delta sorts after beta and
        // before gamma.
        QCOMPARE(at, 2);  // where it would go
        QVERIFY(l.Remove("BETA"));
        QVERIFY(!l.Remove("beta"));
        QCOMPARE(changes, 4);
        QCOMPARE(l.Count(), 2);
        l.Clear();
        // Clearing an empty list fires nothing, so two clears count as one change.
        l.Clear();
        QCOMPARE(changes, 5);
        QVERIFY(l.Empty());
        QVERIFY(l.begin() == l.end());
    }

    void caseSensitive() {
        SortedStringList l(true);
        l.Add("b");
        l.Add("B");
        l.Add("a");
        QCOMPARE(l.ToVector(), (std::vector<std::string>{"B", "a", "b"}));
        l.SetCaseSensitive(false);
        QCOMPARE(l.Count(), 2);
        QCOMPARE(l[0], std::string("a"));
        QVERIFY(!l.CaseSensitive());
    }

    void textAndFile() {
        SortedStringList l;
        l.SetText("c\r\na\nb\r\rA\r\n");
        // Lines split at CRLF, LF or a lone CR; the empty line and A, a duplicate of a, are
        // dropped, and Text ends every line, the last too, with CRLF.
        QCOMPARE(l.Text(), std::string("a\r\nb\r\nc\r\n"));
        QTemporaryDir dir;
        const std::string file = dir.filePath("list.txt").toStdString();
        QVERIFY(l.SaveToFile(file));
        QCOMPARE(test::readAll(file), QByteArray("a\r\nb\r\nc\r\n"));
        SortedStringList m;
        int changes = 0;
        m.OnChange = [&changes] { ++changes; };
        QVERIFY(m.LoadFromFile(file));
        // A whole load reports a single change, not one per line.
        QCOMPARE(changes, 1);
        QCOMPARE(m.ToVector(), l.ToVector());
        QVERIFY(!m.LoadFromFile(dir.filePath("missing").toStdString()));
        // The failed load leaves the list empty although it held three entries before.
        QVERIFY(m.Empty());
    }

    void agreesWithSetOnManyEntries() {
        std::mt19937 rng(7);
        SortedStringList l(true);
        std::set<std::string> ref;
        for (int i = 0; i < 20000; ++i) {
            // With 12000 possible names and 20000 adds many strings repeat; the list is
            // case-sensitive, so its order is std::set's byte order.
            const std::string s = "/site/" + std::to_string(rng() % 12000) + ".html";
            const int pos = l.Add(s);
            ref.insert(s);
            // Add's return must equal the string's rank in the set, for new and repeated strings
            // alike.
            if (i % 8 == 0) QCOMPARE(pos, static_cast<int>(std::distance(ref.begin(), ref.find(s))));
            if (i % 7 == 0) {
                const std::string d = "/site/" + std::to_string(rng() % 12000) + ".html";
                QCOMPARE(l.Remove(d), ref.erase(d) == 1);
            }
        }
        QCOMPARE(l.Count(), static_cast<int>(ref.size()));
        QVERIFY(std::equal(l.begin(), l.end(), ref.begin(), ref.end()));
        int i = 0;
        for (const std::string& s : ref) QCOMPARE(l[i++], s);
        // Walking backwards by position gives the same entries.
        auto it = ref.rbegin();
        for (int k = l.Count() - 1; k >= 0; --k, ++it) QCOMPARE(l[k], *it);
        while (l.Count() > 0) l.Delete(l.Count() / 2);
        QVERIFY(l.begin() == l.end());
    }
};

QTEST_GUILESS_MAIN(TestSortedStringList)
#include "test_sorted_string_list.moc"
