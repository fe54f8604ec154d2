// Damaged object-stream input: over-long sections, bad numbers (strict and
// lenient), absurd counts, files cut anywhere, deep nesting, binary garbage
// and NUL bytes. Whatever can be read is read; nothing crashes or hangs.
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace quarrow;

namespace {

// Ends every line, the last one included, with CR LF, so {"[Object]", "Type=1"} gives
// "[Object]\r\nType=1\r\n"; an empty list gives an empty string.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace

// Each slot builds damaged input in memory or in a file under one temporary directory, then checks
// what the reader recovers and which problems it records.
class TestStreamRobustness : public QObject {
    Q_OBJECT

private:
    // Shared by every slot; withFile reuses names such as "cut.dat", so each call replaces the
    // earlier file of that name.
    QTemporaryDir m_dir;
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }
    // Passes the size explicitly, so NUL bytes inside text reach the file instead of ending it;
    // returns the full path for the reading stream.
    std::string withFile(const char* name, const std::string& text) const {
        const std::string p = path(name);
        test::writeAll(p, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        return p;
    }

private slots:
    // Runs before every slot, so object IIDs and a default template set by one test cannot leak
    // into the next.
    void init() {
        NextIID = 1;
        DefaultTemplate = nullptr;
    }

    // Type plus K2..K150 make 150 key lines in one section; the reader keeps the first 100,
    // records one problem, and still finds the following section as a separate folder.
    void overLongSectionKeepsFirstHundred() {
        std::string text = crlf({"[Object]", "Type=65535"});
        for (int i = 2; i <= 150; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        text += crlf({"[Object]", "Type=1", "Text=Next"});
        TClpStream s(text);
        // Filled in place through ReadObject(&probe); has101 starts true, so the check below
        // passes only if ReadFrom ran and found K101 missing.
        class Probe : public TClass {
        public:
            void ReadFrom(TAnStream& st) override {
                k100 = st.ReadInteger("K100");
                has101 = st.HasKey("K101");
            }
            int k100 = 0;
            bool has101 = true;
        } probe;
        QVERIFY(s.ReadObject(&probe));
        QCOMPARE(probe.k100, 100);  // Type is line 1 of the section, K100 line 100
        QVERIFY(!probe.has101);
        QCOMPARE(s.Problems().size(), size_t(1));
        QVERIFY(QString::fromStdString(s.Problems()[0]).contains("more than 100 key lines"));
        // Without an argument ReadObject builds the object from its Type line; the test expects
        // Type=1 to give a TDContainer whose Caption comes from Text.
        auto next = s.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(next.get());
        QVERIFY(f);
        QCOMPARE(f->Caption, std::string("Next"));
    }

    void strictAndLenientLoad() {
        const std::string text = crlf({"Stream 1.1 File", "[Object]", "Type=0", "IID=3", "Caption=Good",
                                       "[Object]", "Type=0", "IID=4", "Caption=Bad", "LimSize=12x",
                                       "[Object]", "Type=0", "IID=5", "Caption=Later", "SPar=1"});
        const std::string p = withFile("bad.dat", text);
        {
            // Strict mode: the first bad integer raises EConvertError, and got holds only the
            // objects finished before it.
            TNewStream s(p, false);
            std::vector<std::unique_ptr<TClass>> got;
            try {
                while (!s.AtEnd()) got.push_back(s.ReadObject());
                QFAIL("the strict stream did not raise");
            } catch (const EConvertError& e) {
                QCOMPARE(std::string(e.what()), std::string("'12x' is not a valid integer value"));
            }
            QCOMPARE(got.size(), size_t(1));
            // After the exception the stream has unwound out of the object section, so its nesting
            // depth is 0 again.
            QCOMPARE(s.Depth(), 0);
            QCOMPARE(s.ReadString("Caption"), std::string());  // back in the header part
        }
        TNewStream s(p, false);
        // Lenient mode turns the bad value into a recorded problem and keeps reading.
        s.SetLenientIntegers(true);
        std::vector<std::string> captions;
        std::vector<int> limits;
        while (!s.AtEnd()) {
            auto obj = s.ReadObject();
            if (auto* pr = dynamic_cast<TDClass*>(obj.get())) {
                captions.push_back(pr->Caption);
                limits.push_back(pr->LimSize);
            }
        }
        // Good and Later have no LimSize line at all, so the expected 1000 for them shows the
        // default also applies to a missing key.
        QCOMPARE(captions, (std::vector<std::string>{"Good", "Bad", "Later"}));
        QCOMPARE(limits, (std::vector<int>{1000, 1000, 1000}));  // 0 becomes the default
        // SPar=1 in the third object adds nothing; only the bad integer is reported, prefixed with
        // its line number.
        QCOMPARE(s.Problems().size(), size_t(1));
        QVERIFY(QString::fromStdString(s.Problems()[0]).startsWith("line 10: '12x' is not a valid integer value"));
    }

    // Top claims 2147483647 children but only A and B follow; reading stops at the end of input
    // with one problem, and B's Count=-5 yields no children and no problem of its own.
    void absurdCountEndsAtTheInput() {
        TClpStream s(crlf({"[Object]", "Type=1", "Text=Top", "Count=2147483647", "[Object]", "Type=1", "Text=A",
                           "[Object]", "Type=1", "Text=B", "Count=-5"}));
        auto obj = s.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(obj.get());
        QVERIFY(f);
        QCOMPARE(f->Children.size(), size_t(2));
        QVERIFY(s.AtEnd());
        QCOMPARE(s.Problems().size(), size_t(1));
        QVERIFY(QString::fromStdString(s.Problems()[0]).contains("ends inside folder \"Top\""));
    }

    // Writes a folder with three projects, then rereads prefixes of that file in 7-byte steps to
    // show a cut never yields extra projects and loses nothing complete before it.
    void cutFileKeepsWhatWasRead() {
        const std::string p = path("full.dat");
        {
            // The second argument true opens the file for writing; the scope ends the writer
            // before readAll runs.
            TNewStream s(p, true);
            s.WriteInteger("ObjectsCount", 4);
            TDContainer f;
            f.Caption = "F";
            for (int i = 1; i <= 3; ++i) {
                auto pr = std::make_unique<TDClass>();
                pr->IID = i;
                pr->Caption = "P" + std::to_string(i);
                pr->S200 = 10 * i;
                f.AddChild(std::move(pr));
            }
            s.WriteObject(f);
        }
        const QByteArray full = test::readAll(p);
        // Cut everywhere; what precedes the cut is read, nothing crashes.
        for (qsizetype cut = 0; cut < full.size(); cut += 7) {
            // A cut of 0 gives an empty file, which the loop must also get through.
            const std::string text(full.constData(), static_cast<size_t>(cut));
            const std::string cp = withFile("cut.dat", text);
            TNewStream s(cp, false);
            s.SetLenientIntegers(true);
            int projects = 0;
            while (!s.AtEnd()) {
                auto obj = s.ReadObject();
                if (auto* f = dynamic_cast<TDContainer*>(obj.get())) projects += static_cast<int>(f->Children.size());
            }
            QVERIFY(projects <= 3);
            // Once the cut lies past "IID=3", the third project's section has started, and even a
            // partial project counts as a child.
            if (cut > full.indexOf("IID=3")) QCOMPARE(projects, 3);
        }
        // Cut in the middle of the second Project: the first is whole.
        const qsizetype mid = full.indexOf("S304", full.indexOf("IID=2"));
        // Searching "S304" from the position of "IID=2" lands inside the second project; keeping
        // mid + 2 bytes ends the file partway through that key's line.
        TNewStream s(withFile("mid.dat", std::string(full.constData(), static_cast<size_t>(mid + 2))), false);
        s.SetLenientIntegers(true);
        auto obj = s.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(obj.get());
        QVERIFY(f);
        QCOMPARE(f->Children.size(), size_t(2));
        // The first project is whole, so its values read back as written: SPar was never set and
        // S200 was 10 * 1.
        QCOMPARE(static_cast<TDClass*>(f->Children[0].get())->SPar, 0);
        QCOMPARE(static_cast<TDClass*>(f->Children[0].get())->S200, 10);
        QCOMPARE(static_cast<TDClass*>(f->Children[1].get())->S200, 20);
        QVERIFY(s.AtEnd());
        QString all;
        // Joins every problem so a failed check prints them all.
        for (const std::string& pr : s.Problems()) all += QString::fromStdString(pr) + "\n";
        QVERIFY2(all.contains("the file ends inside a line"), qPrintable(all));
        QVERIFY2(all.contains("the input ends inside folder \"F\" (2 of 3 items)"), qPrintable(all));
    }

    // 100000 folders, each claiming one child, nest far beyond TAnStream::kMaxNesting; the test
    // expects deeper sections to come back as further top-level objects, so every folder survives,
    // split across several tops, and problems are recorded.
    void deepNestingIsCapped() {
        const int levels = 100000;
        std::string text = "Stream 1.1 File\r\n";
        // Each level takes at most 40 bytes: "[Object]\r\nType=1\r\nText=L99999\r\nCount=1\r\n" is
        // 10 + 8 + 13 + 9.
        text.reserve(static_cast<size_t>(levels) * 40);
        for (int i = 0; i < levels; ++i) text += "[Object]\r\nType=1\r\nText=L" + std::to_string(i) + "\r\nCount=1\r\n";
        TNewStream s(withFile("deep.dat", text), false);
        s.SetLenientIntegers(true);
        int nodes = 0;
        int tops = 0;
        int maxDepth = 0;
        while (!s.AtEnd()) {
            auto obj = s.ReadObject();
            auto* f = dynamic_cast<TDContainer*>(obj.get());
            QVERIFY(f);
            ++tops;
            // The added 1 is f itself; the total check below holds only if NodeCount counts
            // descendants alone.
            nodes += 1 + f->NodeCount();
            int depth = 0;
            // In a chain where every folder has one child, the nodes visited below f equal the
            // depth under it; adding f gives the chain length.
            f->ForEachNode([&depth](TDVClass&) { ++depth; });
            maxDepth = std::max(maxDepth, depth + 1);
        }
        QCOMPARE(nodes, levels);  // every folder was read somewhere
        QCOMPARE(maxDepth, TAnStream::kMaxNesting);
        QVERIFY(tops > 1);
        QVERIFY(!s.Problems().empty());
    }

    // A fixed seed makes the 300 rounds repeat on every run; each round applies 1 to 40 random
    // edits to a valid file and reads the result both strictly and leniently.
    void binaryGarbageNeverCrashes() {
        std::mt19937 rng(12345);
        const std::string valid =
            crlf({"Stream 1.1 File", "[Object]", "Type=1", "Text=F", "Count=2", "[Object]", "Type=0", "IID=1",
                  "FTSizes=1,2,3", "LastStart=1:2:3:4:5:6:7:8:", "[Object]", "Type=1", "Count=1", "[Object]", "Type=7"});
        for (int round = 0; round < 300; ++round) {
            std::string text = valid;
            const int edits = 1 + static_cast<int>(rng() % 40);
            for (int e = 0; e < edits; ++e) {
                // at may equal size, allowing an insert at the very end; the erase case checks at
                // < size first.
                const size_t at = rng() % (text.size() + 1);
                switch (rng() % 3) {
                case 0: text.insert(at, 1, static_cast<char>(rng() % 256)); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                // Odd rounds insert a whole folder section claiming 99 children, even rounds a
                // single NUL byte.
                default: text.insert(at, round % 2 ? "\r\n[Object]\r\nType=1\r\nCount=99\r\n" : std::string(1, '\0'));
                }
            }
            for (bool lenient : {false, true}) {
                TNewStream s(withFile("g.dat", text), false);
                s.SetLenientIntegers(lenient);
                // Caps reads at 10000 so a reader that never reaches the end fails the check below
                // instead of hanging the run.
                int guard = 0;
                try {
                    while (!s.AtEnd() && ++guard < 10000) s.ReadObject();
                } catch (const EConvertError&) {
                    // Only the strict stream may throw; lenient reading must absorb every bad
                    // integer.
                    QVERIFY(!lenient);
                }
                QVERIFY(guard < 10000);
            }
        }
    }

    // 26 bytes are taken from the literal so its embedded NUL is kept: 10 for "[Object]\r\n", 8
    // for "Type=1\r\n", 8 for "Text=a\0b".
    void nulBytesAreKept() {
        const std::string text = std::string("[Object]\r\nType=1\r\nText=a\0b", 26) + "\r\nDir=x\r\n";
        TClpStream s(text);
        auto obj = s.ReadObject();
        auto* f = dynamic_cast<TDContainer*>(obj.get());
        QVERIFY(f);
        // The length 3 is needed, since a plain char pointer would stop at the NUL.
        QCOMPARE(f->Caption, std::string("a\0b", 3));
        QCOMPARE(f->Dir, std::string("x"));
    }
};

QTEST_GUILESS_MAIN(TestStreamRobustness)
#include "test_stream_robustness.moc"
