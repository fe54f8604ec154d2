// Links of Java class files (a class compiled by javac here, and hand-built
// constant pools for the edge cases) and of uncompressed Flash movies built
// here.
#include "engine/scan/flash_scanner.h"
#include "engine/scan/java_class_scanner.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Keeps the vector's order, so comparing against a QStringList also checks the order the reader
// returned.
QStringList toList(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v) out << q(s);
    return out;
}

// Each link as "address lev=N" and its flags.
QStringList describe(const std::vector<TFoundLink>& links) {
    QStringList out;
    for (const TFoundLink& link : links) {
        // Flags follow the address in the fixed order img then java, so every expected string
        // below writes them in that order; a link with neither flag is just "address lev=N".
        QString line = q(link.URL) + " lev=" + QString::number(link.Lev);
        if (link.IsImage) line += " img";
        if (link.JavaClass) line += " java";
        out << line;
    }
    return out;
}

// A constant pool written by hand.
class PoolWriter {
public:
    // The count goes into the pool-count field as given and is never matched against the entries
    // written, so a test can declare a pool shorter or longer than its bytes.
    explicit PoolWriter(uint16_t count) {
        // Java class magic, then four version bytes (minor, then major) that the tests never vary.
        m_bytes = std::string("\xCA\xFE\xBA\xBE", 4) + std::string("\0\0\0\x2E", 4);
        u16(count);
    }
    // Tag 1, a big-endian 16-bit byte count, then the text itself with no terminator.
    PoolWriter& utf8(const std::string& text) {
        m_bytes += '\x01';
        u16(static_cast<uint16_t>(text.size()));
        m_bytes += text;
        return *this;
    }
    // Tag 7 holds one name index; tag 12 on the next line holds a name index and a descriptor
    // index, each big-endian.
    PoolWriter& classRef(uint16_t nameIndex) { return tagged(7, {nameIndex}); }
    PoolWriter& nameAndType(uint16_t name, uint16_t descriptor) { return tagged(12, {name, descriptor}); }
    // Tag 5 with eight filler bytes; a long occupies two pool indices, which
    // longBeforeClassEntries depends on.
    PoolWriter& longValue() {
        m_bytes += '\x05';
        m_bytes += std::string(8, '\x11');
        return *this;
    }
    // Appends bytes unchanged, for truncated entries and for bytes placed after the declared pool.
    PoolWriter& raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    const std::string& bytes() const { return m_bytes; }

private:
    // High byte first: 0x1234 becomes 0x12 then 0x34.
    void u16(uint16_t v) {
        m_bytes += static_cast<char>(v >> 8);
        m_bytes += static_cast<char>(v & 0xFF);
    }
    PoolWriter& tagged(char tag, std::initializer_list<uint16_t> values) {
        m_bytes += tag;
        for (const uint16_t v : values) u16(v);
        return *this;
    }
    std::string m_bytes;
};

const TPageContext kClassDir = MakePageContext("http://www.site.com/applets/Main.class");

// A Flash movie with a DoAction tag whose GetURL actions name movies.
std::string buildFlashMovie(const std::vector<std::string>& urls) {
    std::string actions;
    for (const std::string& url : urls) {
        // Each GetURL record is the address, a zero byte, the target "_level1" and a zero byte;
        // "next.swf" gives 8 + 1 + 7 + 1 = 17 bytes.
        const std::string record = url + '\0' + "_level1" + '\0';
        actions += '\x83';
        // Action 0x83 carries a 16-bit little-endian length, low byte first, so 17 is written as
        // 0x11 then 0x00.
        actions += static_cast<char>(record.size() & 0xFF);
        actions += static_cast<char>(record.size() >> 8);
        actions += record;
    }
    actions += '\0';  // end of actions
    std::string body;
    body += std::string("\x00", 1);          // frame rectangle with no bits
    body += std::string("\x00\x0C", 2);      // frame rate 12
    body += std::string("\x01\x00", 2);      // one frame
    // The tag code sits in the upper ten bits and 0x3F in the low six bits says a 32-bit length
    // follows: (12 << 6) | 63 = 831, written as 0x3F then 0x03.
    const uint16_t doAction = static_cast<uint16_t>((12 << 6) | 0x3F);  // long form
    body += static_cast<char>(doAction & 0xFF);
    body += static_cast<char>(doAction >> 8);
    const uint32_t length = static_cast<uint32_t>(actions.size());
    // Four length bytes, little-endian.
    for (int i = 0; i < 4; ++i) body += static_cast<char>((length >> (8 * i)) & 0xFF);
    body += actions;
    body += std::string("\x40\x00", 2);  // ShowFrame
    body += std::string("\x00\x00", 2);  // End
    // Uncompressed signature, then one version byte.
    std::string movie = "FWS";
    movie += '\x06';
    // The file length counts the eight header bytes (signature, version, length) plus the body.
    const uint32_t total = static_cast<uint32_t>(8 + body.size());
    for (int i = 0; i < 4; ++i) movie += static_cast<char>((total >> (8 * i)) & 0xFF);
    return movie + body;
}

}  // namespace

class TestJavaFlash : public QObject {
    Q_OBJECT

private slots:
    // A class compiled by javac: two classes of the default package and one
    // of a named package, text constants naming files, a long constant and
    // an invokedynamic string concatenation in the pool.
    void compiledClass() {
        // The test needs javac on the PATH; without it the test fails at waitForStarted with that
        // message rather than being skipped.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile source(dir.filePath("Main.java"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("import java.util.Vector;\n"
                     "public class Main {\n"
                     "    static final long BIG = 1234567890123L;\n"
                     "    String image = \"images/logo.gif\";\n"
                     "    String top = \"/pics/top.jpg\";\n"
                     "    Vector<String> names = new Vector<>();\n"
                     "    public String describe(Helper h) { return image + h + BIG; }\n"
                     "    Other other() { return new Other(); }\n"
                     "}\n"
                     "class Helper {}\n"
                     "class Other {}\n");
        source.close();
        QProcess javac;
        javac.setWorkingDirectory(dir.path());
        javac.start("javac", {"-d", "out", "Main.java"});
        QVERIFY2(javac.waitForStarted(), "javac is needed to build the test class");
        // Waits up to 120000 ms, two minutes, for the compiler.
        QVERIFY(javac.waitForFinished(120000));
        QVERIFY2(javac.exitCode() == 0, javac.readAllStandardError().constData());
        QFile cls(dir.filePath("out/Main.class"));
        QVERIFY(cls.open(QIODevice::ReadOnly));
        const QByteArray bytes = cls.readAll();
        // Built with the explicit size because class files contain zero bytes.
        const std::string data(bytes.constData(), std::size_t(bytes.size()));

        const TJavaClassNames names = ReadJavaClassNames(data);
        // Exact comparison: the names are expected in alphabetical order, and the named-package
        // classes java/util/Vector and java/lang/String are absent.
        QCOMPARE(toList(names.Classes), (QStringList{"Helper", "Main", "Other"}));
        // Files are checked with contains because the pool holds other texts the reader may also
        // report.
        QVERIFY(toList(names.Files).contains("images/logo.gif"));
        QVERIFY(toList(names.Files).contains("/pics/top.jpg"));

        // Asked with depth 3, the links carry lev=2; class links are flagged img and java, file
        // links carry no flag.
        const QStringList links = describe(ParseJavaClass(data, kClassDir, 3));
        QVERIFY(links.contains("http://www.site.com/applets/Helper.class lev=2 img java"));
        QVERIFY(links.contains("http://www.site.com/applets/Other.class lev=2 img java"));
        QVERIFY(links.contains("http://www.site.com/applets/images/logo.gif lev=2"));
        QVERIFY(links.contains("http://www.site.com/pics/top.jpg lev=2"));
        // No link may name a library class such as Vector or String.
        for (const QString& link : links) QVERIFY2(!link.contains("Vector") && !link.contains("String"), qPrintable(link));
    }

    // A long takes two pool indices; the class entries after it still find
    // their names.
    void longBeforeClassEntries() {
        // Count 9 declares indices 1 to 8: the long fills 1 and 2, so "Alpha" is index 3 and entry
        // 4 points to it; the raw bytes lie past index 8 and must not yield "Wrong".
        const std::string data = PoolWriter(9)
                                     .longValue()           // 1 and 2
                                     .utf8("Alpha")         // 3
                                     .classRef(3)           // 4
                                     .utf8("pkg/Beta")      // 5
                                     .classRef(5)           // 6
                                     .utf8("(LGamma;I)V")   // 7
                                     .classRef(7)           // 8: a descriptor is no class name
                                     .raw(std::string("\x01\x00\x05Wrong\x07\x00\x09", 11))  // after the pool
                                     .bytes();
        // "pkg/Beta" is in a named package and is left out; "Gamma" comes from the L...; part of
        // the descriptor that entry 8 points to.
        QCOMPARE(toList(ReadJavaClassNames(data).Classes), (QStringList{"Alpha", "Gamma"}));
    }

    void constantPool_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<QStringList>("files");
        auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
        // Declared count far above the entries: reading stops at the end of the data and keeps
        // everything read so far.
        QTest::newRow("lying count: read to the end of the data")
            << bytes(PoolWriter(65535).utf8("Alpha").classRef(1).utf8("pic.gif").bytes()) << QStringList{"Alpha"}
            << QStringList{"pic.gif"};
        // Count 2 covers only index 1, so the class entry after it is outside the pool and gives
        // nothing; "Alpha" has no extension and is no file.
        QTest::newRow("count cuts the pool") << bytes(PoolWriter(2).utf8("Alpha").classRef(1).bytes()) << QStringList{}
                                             << QStringList{};
        // The text entry claims 0x30 = 48 bytes but only five follow; the class found before it
        // survives.
        QTest::newRow("text cut short") << bytes(PoolWriter(5).utf8("Alpha").classRef(1).raw("\x01\x00\x30short").bytes())
                                        << QStringList{"Alpha"} << QStringList{};
        // A name-and-type entry needs four bytes after its tag; only two are given.
        QTest::newRow("entry cut short") << bytes(PoolWriter(5).utf8("Alpha").classRef(1).raw("\x0C\x00").bytes())
                                         << QStringList{"Alpha"} << QStringList{};
        // The class entry names index 60000, beyond the pool, and yields nothing, while the text
        // at index 2 still counts as a file.
        QTest::newRow("class index out of range") << bytes(PoolWriter(3).classRef(60000).utf8("x.gif").bytes())
                                                  << QStringList{} << QStringList{"x.gif"};
        // The writer's magic is cut off with substr(4) and replaced by one with a different last
        // byte; nothing is read.
        QTest::newRow("other magic") << bytes(std::string("\xCA\xFE\xBA\xBF", 4) + PoolWriter(3).utf8("A").classRef(1).bytes().substr(4))
                                     << QStringList{} << QStringList{};
        QTest::newRow("shorter than a header") << QByteArray("\xCA\xFE\xBA\xBE", 4) << QStringList{} << QStringList{};
        // "a.B" has a dot and counts as a file, not a class; "[LArr;" yields the element class
        // Arr; the names with a blank or a semicolon yield nothing.
        QTest::newRow("names that are not default-package classes")
            << bytes(PoolWriter(9).utf8("a.B").classRef(1).utf8("[LArr;").classRef(3).utf8("Two Words").classRef(5)
                         .utf8("x;y").classRef(7).bytes())
            << QStringList{"Arr"} << QStringList{"a.B"};
        // Of these six texts only "archive.tar.gz" and "photo.jpeg" are expected as files; the
        // 1028-character name is rejected despite its ".gif" ending.
        QTest::newRow("file names") << bytes(PoolWriter(7).utf8("archive.tar.gz").utf8("a.b.c.d.html").utf8("ends.")
                                                 .utf8("noext").utf8("photo.jpeg").utf8(std::string(1024, 'x') + ".gif")
                                                 .bytes())
                                    << QStringList{} << QStringList{"archive.tar.gz", "photo.jpeg"};
        // Indices: 1 "java/awt/Component", 2 "Panel", 3 pairs 1 with 2, 4 "Knob", 5 pairs 4 with
        // 1, 6 pairs 1 with 60000; the partner of java/awt/Component is expected as a class in
        // either position, and the out-of-range pair adds nothing.
        QTest::newRow("component name and type")
            << bytes(PoolWriter(7).utf8("java/awt/Component").utf8("Panel").nameAndType(1, 2).utf8("Knob")
                         .nameAndType(4, 1).nameAndType(1, 60000).bytes())
            << QStringList{"Knob", "Panel"} << QStringList{};
    }
    void constantPool() {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, classes);
        QFETCH(QStringList, files);
        // The view is built with the array's size so embedded zero bytes stay in the input.
        const TJavaClassNames names = ReadJavaClassNames(std::string_view(data.constData(), std::size_t(data.size())));
        QCOMPARE(toList(names.Classes), classes);
        QCOMPARE(toList(names.Files), files);
    }

    void classLinks() {
        // "<Bad>" and the descriptor naming it give no link; the absolute address is kept as
        // written.
        const std::string data =
            PoolWriter(7).utf8("Util").classRef(1).utf8("<Bad>").utf8("(L<Bad>;)V").utf8("/img/a.gif").utf8("http://intranet/p.html").bytes();
        // Exact comparison, so links must come in pool order, and depth 0 stays lev=0.
        QCOMPARE(describe(ParseJavaClass(data, kClassDir, 0)),
                 (QStringList{"http://www.site.com/applets/Util.class lev=0 img java", "http://www.site.com/img/a.gif lev=0",
                              "http://intranet/p.html lev=0"}));
    }

    void flashMovie_data() {
        QTest::addColumn<QByteArray>("movie");
        QTest::addColumn<QStringList>("names");
        auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
        // "INTRO.SWF" in capitals and "page.html" are expected to be skipped; only the three
        // lower-case ".swf" names, relative, rooted or absolute, count.
        QTest::newRow("movie names")
            << bytes(buildFlashMovie({"movies/intro.swf", "INTRO.SWF", "page.html", "/top/a.swf", "http://x.com/b.swf"}))
            << QStringList{"movies/intro.swf", "/top/a.swf", "http://x.com/b.swf"};
        // 200000 markers (a million bytes) with no name before them, then one name between zero
        // bytes, then "swf" with no dot or zero: only "real.swf" is expected.
        QTest::newRow("all markers") << bytes("FWS" + [] {
            std::string s;
            for (int i = 0; i < 200000; ++i) s += std::string(".swf\0", 5);
            return s;
        }() + std::string("\0real.swf\0", 10) + "swfswfswf")
                                     << QStringList{"real.swf"};
        // Without any header, the zero byte ending the first marker serves as the zero before
        // "x.swf".
        QTest::newRow("marker at the start") << bytes(std::string(".swf\0x.swf\0", 11)) << QStringList{"x.swf"};
        // No zero byte precedes the name anywhere, so nothing is reported; the start of the data
        // does not stand in for one.
        QTest::newRow("no zero byte before") << bytes(std::string("FWSabc.swf\0", 11)) << QStringList{};
        // The data ends right after the marker, with no zero byte to close the name.
        QTest::newRow("no zero after") << bytes(std::string("FWS\0abc.swf", 11)) << QStringList{};
    }
    void flashMovie() {
        QFETCH(QByteArray, movie);
        QFETCH(QStringList, names);
        QCOMPARE(toList(ReadFlashMovieNames(std::string_view(movie.constData(), std::size_t(movie.size())))), names);
    }

    void flashLinks() {
        // Depth 2 gives lev=1, and movie links are flagged img but not java; "next.swf" resolves
        // in /f/ and "/root.swf" at the host root.
        const std::string movie = buildFlashMovie({"next.swf", "/root.swf"});
        QCOMPARE(describe(ParseFlash(movie, MakePageContext("http://www.site.com/f/m.swf"), 2)),
                 (QStringList{"http://www.site.com/f/next.swf lev=1 img", "http://www.site.com/root.swf lev=1 img"}));
    }
};

// No application object is created; the QProcess in compiledClass runs through its blocking
// waitFor calls.
QTEST_APPLESS_MAIN(TestJavaFlash)
#include "test_java_flash.moc"
