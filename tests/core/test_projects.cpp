// Projects and folders: stored keys and their order, reading rules,
// composite encodings, identifiers, copying, factory defaults, folder trees
// and the site-map file.
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"
#include "projects/project_encodings.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

// Appends CRLF after every given line, the last one included, so the result matches the line ends
// the object streams write; an empty list gives an empty string.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// The keys of a Project after its Type line, in the order they are stored.
const std::vector<std::string> kProjectKeyOrder = {
    "IID",          "Caption",       "URL",          "Img",          "Lev",           "Srv",       "When",
    "Hour",         "Minute",        "Weekday",      "Day",          "Month",         "User",      "Psw",
    "ThisWay",      "LimBSize",      "LimBTSize",    "LimBNumber",   "LimSize",       "LimTSize",  "LimNumber",
    "EnableScript", "EnableJava",    "SrvImg",       "FMGroup",      "FM3Lev",        "LTranslate", "LTMethod",
    "Once",         "pswMethod",     "FTText.Exts",  "FTImages.Exts", "FTVideo.Exts", "FTAudio.Exts",
    "FTArchive.Exts", "FTUDef.Exts", "FTText.B",     "FTImages.B",   "FTVideo.B",     "FTAudio.B", "FTArchive.B",
    "FTUDef.B",     "FTOther.B",     "FTSizes",      "RSrvsBx",      "RSrvsIn",       "RSrvsEx",   "RPathBx",
    "RPathIn",      "RPathEx",       "RFileBx",      "RFileIn",      "RFileEx",       "RProtBx",   "RProt",
    "LastStart",    "LastEnd",       "S200",         "S304",         "S400",          "SErr",      "SAbr",
    "SPar"};

// A Project with every stored field away from its construction value.
void fillProject(TDClass& p) {
    // Each value differs from what a freshly constructed Project holds, so a field that the writer
    // or reader skipped would show up as a difference in fullRoundTrip.
    p.IID = 42;
    p.Caption = "Full Project";
    p.URL = "http://example.com/start?a=1&b=2";
    p.Img = "No";
    p.Lev = 1000003;
    p.Srv = "Maybe";
    p.When = 5;
    p.Hour = 23;
    p.Minute = 59;
    p.Weekday = 6;
    p.Day = 30;
    p.Month = 11;
    p.User = "alice";
    // The leading space and the inner '=' show that a stored value is everything after the key's
    // first '=', with no trimming.
    p.Psw = " p=ss word";
    p.ThisWay = p.LimBSize = p.LimBTSize = p.LimBNumber = true;
    p.LimSize = 1;
    p.LimTSize = 2;
    p.LimNumber = 3;
    p.EnableScript = p.EnableJava = true;
    // false is the interesting case here: it is stored as "SrvImg=2", while true is stored as
    // "SrvImg=1".
    p.SrvImg = false;
    p.FMGroup = 3;
    p.FM3Lev = 4;
    p.LTranslate = true;
    p.LTMethod = 1;
    p.Once = true;
    p.pswMethod = 2;
    // Only six extension texts are given because ftOther has no Exts key; its entry stays as
    // constructed, and the loop guards it with c < 6. Entries are CRLF-separated and come back
    // with \x02 for CR and \x01 for LF.
    const char* exts[6] = {"html\r\nhtm\r\n xo", "gif", "avi\r\nmov", "wav", "zip\r\ntar", "abc"};
    const char* flags[7] = {"xoxox", "oxoxo", "xxxxx", "ooooo", "xoooo", "oooox", "xxooo"};
    for (int c = 0; c < ftCount; ++c) {
        if (c < 6) p.FileTypes[c].Exts = exts[c];
        DecodeFlagSet(flags[c], p.FileTypes[c]);
        p.FileTypes[c].MaxKB = 100 + c;
        p.FileTypes[c].MinKB = 10 + c;
        // c % 4 gives the locations 0,1,2,3,0,1,2, which are the last seven numbers of the
        // expected FTSizes line.
        p.FileTypes[c].Location = c % 4;
    }
    p.RSrvsBx = 2;
    p.RSrvsIn = {"example.com", "cdn", " xo"};
    p.RSrvsEx = {"ads"};
    p.RPathBx = 1;
    p.RPathIn = {"/a/"};
    p.RPathEx = {"/b/", "/c/"};
    p.RFileBx = 2;
    p.RFileIn = {"index"};
    p.RFileEx = {"tmp"};
    p.RProtBx = 2;
    p.RProt = 5;
    // Both times are stored as eight colon-separated byte values rather than as decimal text; see
    // dateTimeBytes for the encoding.
    p.LastStart = 45000.5;
    p.LastEnd = 45000.75;
    p.S200 = 1;
    p.S304 = 2;
    p.S400 = 3;
    p.SErr = 4;
    p.SAbr = 5;
    p.SPar = 6;
}

// The stored lines of fillProject's Project.
std::vector<std::string> fullProjectLines() {
    // Booleans are written as True, and SrvImg false as 2. Multi-line texts use \x02\x01 for CRLF,
    // and lists put \x02\x01 after every entry, the last included. FTSizes holds seven MaxKB,MinKB
    // pairs (100,10 up to 106,16) followed by the seven locations.
    return {"IID=42", "Caption=Full Project", "URL=http://example.com/start?a=1&b=2", "Img=No", "Lev=1000003",
            "Srv=Maybe", "When=5", "Hour=23", "Minute=59", "Weekday=6", "Day=30", "Month=11", "User=alice",
            "Psw= p=ss word", "ThisWay=True", "LimBSize=True", "LimBTSize=True", "LimBNumber=True", "LimSize=1",
            "LimTSize=2", "LimNumber=3", "EnableScript=True", "EnableJava=True", "SrvImg=2", "FMGroup=3", "FM3Lev=4",
            "LTranslate=True", "LTMethod=1", "Once=True", "pswMethod=2", "FTText.Exts=html\x02\x01htm\x02\x01 xo",
            "FTImages.Exts=gif", "FTVideo.Exts=avi\x02\x01mov", "FTAudio.Exts=wav", "FTArchive.Exts=zip\x02\x01tar",
            "FTUDef.Exts=abc", "FTText.B=xoxox", "FTImages.B=oxoxo", "FTVideo.B=xxxxx", "FTAudio.B=ooooo",
            "FTArchive.B=xoooo", "FTUDef.B=oooox", "FTOther.B=xxooo",
            "FTSizes=100,10,101,11,102,12,103,13,104,14,105,15,106,16,0,1,2,3,0,1,2", "RSrvsBx=2",
            "RSrvsIn=example.com\x02\x01" "cdn\x02\x01 xo\x02\x01", "RSrvsEx=ads\x02\x01", "RPathBx=1",
            "RPathIn=/a/\x02\x01", "RPathEx=/b/\x02\x01/c/\x02\x01", "RFileBx=2", "RFileIn=index\x02\x01",
            "RFileEx=tmp\x02\x01", "RProtBx=2", "RProt=5", "LastStart=0:0:0:0:16:249:229:64:",
            "LastEnd=0:0:0:0:24:249:229:64:", "S200=1", "S304=2", "S400=3", "SErr=4", "SAbr=5", "SPar=6"};
}

// The object text of a Project as the clipboard stream writes it.
std::string objectText(TDClass& p) {
    // The clipboard stream writes no "Stream 1.1 File" header line, unlike the file stream in
    // fullRoundTrip, so the text starts directly with [Object].
    TClpStream w;
    w.WriteObject(p);
    return w.Text();
}

std::unique_ptr<TDClass> readProject(const std::string& text) {
    // Reads only the first object of the text; the test using this helper then checks the result
    // for null.
    TClpStream r(text);
    auto obj = r.ReadObject();
    return TakeAs<TDClass>(obj);
}

// A Project section with the given key lines after "Type=0".
std::unique_ptr<TDClass> readKeys(std::initializer_list<std::string> keys) {
    // Builds the section the way the writer lays it out and always ends it with SPar=0, the last
    // key of kProjectKeyOrder, whatever keys come before it.
    std::string text = crlf({"[Object]", "Type=0"});
    for (const std::string& k : keys) text += k + "\r\n";
    text += "SPar=0\r\n";
    return readProject(text);
}

// Splits at each CRLF, dropping the separators. The text is expected to end in CRLF, as every
// writer here produces, so no empty trailing entry appears; empty text gives an empty vector.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

}  // namespace

// Qt Test runs each private slot as one test and calls init before every one. A slot ending in
// _data supplies the rows that its namesake reads with QFETCH.
class TestProjects : public QObject {
    Q_OBJECT

private slots:
    // Resets the process-wide identifier counter and the template pointer before each test. The
    // construction test points DefaultTemplate at a local that dies when that test ends, and IID
    // expectations such as NextIID == 43 assume a counter of 1.
    void init() {
        NextIID = 1;
        DefaultTemplate = nullptr;
    }

    // A default Project writes 65 lines: the [Object] header, Type=0 and the 63 keys. Each key is
    // taken as the text before the first '=' of its line.
    void keyOrderMatchesTheTable() {
        TDClass p;
        const std::vector<std::string> lines = linesOf(objectText(p));
        QCOMPARE(lines.size(), size_t(65));
        QCOMPARE(lines[0], std::string("[Object]"));
        QCOMPARE(lines[1], std::string("Type=0"));
        QCOMPARE(kProjectKeyOrder.size(), size_t(63));
        for (size_t i = 0; i < kProjectKeyOrder.size(); ++i)
            QCOMPARE(lines[i + 2].substr(0, lines[i + 2].find('=')), kProjectKeyOrder[i]);
    }

    // With true, the TNewStream writes the file. The inner block ends the writer before the same
    // path is opened for reading, and Close reports whether the write succeeded.
    void fullRoundTrip() {
        QTemporaryDir dir;
        const std::string file = dir.filePath("p.dat").toStdString();
        TDClass p;
        fillProject(p);
        {
            TNewStream w(file, true);
            w.WriteObject(p);
            QVERIFY(w.Close());
        }
        const QByteArray bytes = test::readAll(file);
        std::vector<std::string> expected = {"Stream 1.1 File", "[Object]", "Type=0"};
        for (const std::string& l : fullProjectLines()) expected.push_back(l);
        QCOMPARE(linesOf(bytes.toStdString()), expected);

        TNewStream r(file, false);
        auto obj = r.ReadObject();
        auto back = TakeAs<TDClass>(obj);
        QVERIFY(back);
        QVERIFY(r.Problems().empty());
        QCOMPARE(back->Kind, kKindProject);
        QCOMPARE(back->Psw, std::string(" p=ss word"));
        QCOMPARE(back->FileTypes[ftText].Exts, std::string("html\r\nhtm\r\n xo"));
        // ftVideo is category 2, so fillProject gave it 100+2 and 10+2.
        QCOMPARE(back->FileTypes[ftVideo].MaxKB, 102);
        QCOMPARE(back->FileTypes[ftVideo].MinKB, 12);
        // ftOther is category 6, and 6 % 4 is 2.
        QCOMPARE(back->FileTypes[ftOther].Location, 2);
        // "oooox" sets only the fifth flag, MaxOn; the letter order is Exclude, OnlySelected,
        // SizeFilter, MinOn, MaxOn.
        QVERIFY(back->FileTypes[ftUDef].MaxOn && !back->FileTypes[ftUDef].MinOn);
        QCOMPARE(back->RSrvsIn, (std::vector<std::string>{"example.com", "cdn", " xo"}));
        QCOMPARE(back->RPathEx, (std::vector<std::string>{"/b/", "/c/"}));
        QCOMPARE(back->LastEnd, 45000.75);
        QCOMPARE(back->SPar, 6);
        // The stored value "SrvImg=2" reads back as false.
        QVERIFY(!back->SrvImg);
        // Every stored field came back: writing it again gives the same text.
        QCOMPARE(objectText(*back), objectText(p));
        // Reading IID=42 raised the global counter past it, so the next allocated identifier
        // cannot collide with the loaded Project.
        QCOMPARE(NextIID, 43);
    }

    // Captions longer than 50 characters are cut to 47 characters plus "...". Length counts
    // characters, not bytes: 51 é take 102 bytes in UTF-8 and are still cut to 47, while 50 é (100
    // bytes) stay whole.
    void captionShortening_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        const QString fifty(50, 'c');
        QTest::newRow("50 stays") << fifty << fifty;
        QTest::newRow("51 is cut") << fifty + "d" << QString(47, 'c') + "...";
        QTest::newRow("80 is cut") << QString(80, 'e') << QString(47, 'e') + "...";
        QTest::newRow("51 accented") << QString(51, QChar(0xE9)) << QString(47, QChar(0xE9)) + "...";
        QTest::newRow("50 accented stays") << QString(50, QChar(0xE9)) << QString(50, QChar(0xE9));
    }
    void captionShortening() {
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        auto p = readKeys({"Caption=" + caption.toStdString(), "URL=http://x/"});
        QVERIFY(p);
        QCOMPARE(QString::fromStdString(p->Caption), expected);
    }

    // An empty or missing Caption takes the URL as it is; here the 99-character URL is not cut to
    // 50.
    void emptyCaptionBecomesUrl() {
        const std::string url = "http://example.com/" + std::string(80, 'u');
        auto p = readKeys({"Caption=", "URL=" + url});
        QCOMPARE(p->Caption, url);  // not shortened
        auto q = readKeys({"URL=http://a/"});
        QCOMPARE(q->Caption, std::string("http://a/"));
    }

    // Zero limits are replaced on reading by 1000, 10000 and 5000, and an empty Srv becomes "Yes".
    // Lev is kept whole: only its remainder modulo 1000000 is 3.
    void readingRules() {
        auto p = readKeys({"IID=3", "LimSize=0", "LimTSize=0", "LimNumber=0", "Srv=", "Lev=1000003"});
        QCOMPARE(p->LimSize, 1000);
        QCOMPARE(p->LimTSize, 10000);
        QCOMPARE(p->LimNumber, 5000);
        QCOMPARE(p->Srv, std::string("Yes"));
        QCOMPARE(p->Lev, 1000003);
        QCOMPARE(p->Lev % 1000000, 3);
        // A missing RProt reads as 0, although construction sets -1 (see construction).
        QCOMPARE(p->RProt, 0);  // missing RProt reads as 0
        QCOMPARE(p->Img, std::string());
        // A nonzero LimSize is kept, while the LimTSize that this section leaves out still gets
        // 10000, so a missing limit is treated like a zero one.
        auto q = readKeys({"LimSize=7", "Srv=No", "RProt=-1"});
        QCOMPARE(q->LimSize, 7);
        QCOMPARE(q->LimTSize, 10000);
        QCOMPARE(q->Srv, std::string("No"));
        QCOMPARE(q->RProt, -1);
        // Index 6 is Lev, after [Object], Type=0, IID, Caption, URL and Img; the large value is
        // written back unchanged.
        QVERIFY(linesOf(objectText(*p))[6] == "Lev=1000003");
    }

    // Stored 0 or 1 read as true, 2 reads as false, and a missing key reads as true. Any other
    // value leaves the constructed false in place. True is always written as 1 and false as 2.
    void srvImg_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("0") << "SrvImg=0" << true << "SrvImg=1";
        QTest::newRow("1") << "SrvImg=1" << true << "SrvImg=1";
        QTest::newRow("2") << "SrvImg=2" << false << "SrvImg=2";
        QTest::newRow("5 keeps the constructed value") << "SrvImg=5" << false << "SrvImg=2";
        QTest::newRow("missing") << "Other=1" << true << "SrvImg=1";
    }
    void srvImg() {
        QFETCH(QString, stored);
        QFETCH(bool, value);
        QFETCH(QString, written);
        auto p = readKeys({stored.toStdString()});
        QCOMPARE(p->SrvImg, value);
        // Index 25 is SrvImg: it is key 23 of kProjectKeyOrder, plus the two header lines.
        QCOMPARE(QString::fromStdString(linesOf(objectText(*p))[25]), written);
    }

    void dateTimeBytes() {
        TDClass p;
        const std::vector<std::string> lines = linesOf(objectText(p));
        QCOMPARE(lines[57], std::string("LastStart=0:0:0:0:0:0:0:0:"));
        QCOMPARE(lines[58], std::string("LastEnd=0:0:0:0:0:0:0:0:"));
        auto back = readKeys({"LastStart=0:0:0:0:0:0:0:0:", "LastEnd=0:0:0:0:0:0:240:63:"});
        QCOMPARE(back->LastStart, 0.0);
        QCOMPARE(back->LastEnd, 1.0);
        QCOMPARE(EncodeDateTimeBytes(1.0), std::string("0:0:0:0:0:0:240:63:"));
        QCOMPARE(DecodeDateTimeBytes("0:0:0:0:0:0:240:63"), 1.0);      // last colon optional
        // Only the low 8 bits of each piece count: 496 is 0x1F0, which gives 240, and -193 in
        // two's complement gives 256 - 193 = 63.
        QCOMPARE(DecodeDateTimeBytes("0:0:0:0:0:0:496:-193:"), 1.0);   // low 8 bits of each piece
        QCOMPARE(DecodeDateTimeBytes("x:0:0:0:0:0:240:63:"), 1.0);     // invalid piece is 0
        QCOMPARE(DecodeDateTimeBytes("0:0:0:0:0:0:240:63:99:98:"), 1.0);  // beyond the eighth ignored
        // Pieces that are missing count as 0 bytes, so seven pieces decode like an eighth piece of
        // 0.
        QCOMPARE(DecodeDateTimeBytes("0:0:0:0:0:0:240"), DecodeDateTimeBytes("0:0:0:0:0:0:240:0:"));
        QCOMPARE(DecodeDateTimeBytes(""), 0.0);
        // All bytes 255 form a NaN pattern, and the decoder turns it into 0.0 rather than
        // returning NaN.
        QCOMPARE(DecodeDateTimeBytes("255:255:255:255:255:255:255:255:"), 0.0);  // not a number
        const TDateTime now = 45321.123456789;
        // The encoding keeps all 64 bits, so an arbitrary time compares exactly equal after the
        // round trip.
        QCOMPARE(DecodeDateTimeBytes(EncodeDateTimeBytes(now)), now);
    }

    // The list is read in order: the first fourteen numbers fill each category's MaxKB then MinKB,
    // and the next seven fill the locations.
    void sizeList() {
        TFileTypes t;
        DecodeSizes("5,6,7", t);
        QCOMPARE(t[ftText].MaxKB, 5);
        QCOMPARE(t[ftText].MinKB, 6);
        QCOMPARE(t[ftImages].MaxKB, 7);
        QCOMPARE(t[ftImages].MinKB, 0);
        QCOMPARE(t[ftOther].Location, 0);
        // Invalid or empty pieces write 0: the empty third piece replaces images' MaxKB of 7 from
        // the call before. Negative values are kept. Piece 13 holds 10 and becomes ftOther.MinKB,
        // pieces 14 to 20 hold 11 to 17 and become the locations, and the extra 18 and 19 are
        // ignored.
        DecodeSizes("a,-7,,x,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19", t);
        QCOMPARE(t[ftText].MaxKB, 0);
        QCOMPARE(t[ftText].MinKB, -7);
        QCOMPARE(t[ftImages].MaxKB, 0);
        QCOMPARE(t[ftImages].MinKB, 0);
        QCOMPARE(t[ftOther].MinKB, 10);
        QCOMPARE(t[ftText].Location, 11);
        QCOMPARE(t[ftOther].Location, 17);
        QCOMPARE(EncodeSizes(TFileTypes{}), std::string("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
        // FTSizes is applied here only because FTText.Exts is present (see construction). The
        // short list sets just ftText and leaves ftArchive at 0.
        auto p = readKeys({"FTText.Exts=a", "FTSizes=1,2"});
        QCOMPARE(p->FileTypes[ftText].MaxKB, 1);
        QCOMPARE(p->FileTypes[ftText].MinKB, 2);
        QCOMPARE(p->FileTypes[ftArchive].MaxKB, 0);
    }

    // Each of the first five letters sets its flag only when it is a lowercase 'x'; any other
    // letter, 'X' included, clears it, and letters past the fifth are ignored. So "XyxOx" gives
    // 00101.
    void flagSets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("flags");  // Exclude, OnlySelected, SizeFilter, MinOn, MaxOn
        QTest::newRow("x") << "x" << "10000";
        QTest::newRow("ox") << "ox" << "01000";
        QTest::newRow("all") << "xxxxx" << "11111";
        QTest::newRow("longer") << "xxxxxx" << "11111";
        QTest::newRow("empty") << "" << "00000";
        QTest::newRow("other letters") << "XyxOx" << "00101";
    }
    void flagSets() {
        QFETCH(QString, text);
        QFETCH(QString, flags);
        auto p = readKeys({"FTText.Exts=a", "FTText.B=" + text.toStdString()});
        const TFTRec& r = p->FileTypes[ftText];
        const QString got =
            QString("%1%2%3%4%5").arg(r.Exclude).arg(r.OnlySelected).arg(r.SizeFilter).arg(r.MinOn).arg(r.MaxOn);
        QCOMPARE(got, flags);
        TFTRec rec;
        DecodeFlagSet(text.toStdString(), rec);
        // Encoding always writes all five letters as x or o, so "xxxxxx" and "" come back as
        // "xxxxx" and "ooooo".
        QCOMPARE(QString::fromStdString(EncodeFlagSet(rec)), QString(flags).replace('1', 'x').replace('0', 'o'));
    }

    void lineEncoding() {
        // CR and LF are mapped one by one to \x02 and \x01, so a lone LF or lone CR also survives
        // the round trip.
        QCOMPARE(EncodeLines("a\r\nb\nc\r"), std::string("a\x02\x01" "b\x01" "c\x02"));
        QCOMPARE(DecodeLines("a\x02\x01" "b"), std::string("a\r\nb"));
        // EncodeList puts the separator after every entry, while DecodeList also accepts a last
        // entry without one; empty text gives no entries.
        QCOMPARE(EncodeList({"one", "two"}), std::string("one\x02\x01two\x02\x01"));
        QCOMPARE(DecodeList("one\x02\x01two"), (std::vector<std::string>{"one", "two"}));
        QCOMPARE(DecodeList(""), std::vector<std::string>{});
    }

    void identifiers() {
        // Three sections carry identifiers; the fourth has none and is given one on reading.
        const std::string text = crlf({"[Object]", "Type=0", "IID=5", "[Object]", "Type=0", "IID=9", "[Object]",
                                       "Type=0", "IID=3", "[Object]", "Type=0", "Caption=new", "SPar=0"});
        TClpStream r(text);
        std::vector<int> ids;
        while (!r.AtEnd())
            if (auto obj = r.ReadObject()) ids.push_back(dynamic_cast<TDClass&>(*obj).IID);
        // The section without an IID gets 10, one past the highest identifier read so far (9), and
        // the counter then stands at 11.
        QCOMPARE(ids, (std::vector<int>{5, 9, 3, 10}));
        QCOMPARE(NextIID, 11);
        // AllocateIID returns the counter's value and then advances it.
        QCOMPARE(AllocateIID(), 11);
        QCOMPARE(NextIID, 12);
        NextIID = 1;
        NoteIID(2147483647);  // the largest identifier does not overflow
        // At INT_MAX, noting and allocating both leave the counter where it is instead of wrapping
        // to a negative value.
        QCOMPARE(NextIID, 2147483647);
        QCOMPARE(AllocateIID(), 2147483647);
        QCOMPARE(NextIID, 2147483647);
    }

    void construction() {
        // Plain construction allocates no identifier (NextIID stays 1), and the fields hold raw
        // values rather than the factory defaults, for example RProt -1 and LimSize 0.
        TDClass plain;
        QCOMPARE(plain.Kind, kKindProject);
        QCOMPARE(plain.RProt, -1);
        QCOMPARE(plain.LimSize, 0);
        QCOMPARE(plain.IID, 0);
        QVERIFY(!plain.EnableScript && !plain.SrvImg);
        QCOMPARE(plain.FileTypes[ftText].Exts, std::string());
        QVERIFY(!plain.SiteMap);
        QCOMPARE(NextIID, 1);

        // tmpl is a local, so init clears DefaultTemplate before the next test runs.
        TDClass tmpl;
        tmpl.ResetToDefaults();
        tmpl.FileTypes[ftUDef].Exts = "my";
        tmpl.FileTypes[ftText].Exclude = true;
        tmpl.FileTypes[ftText].MaxKB = 9;
        DefaultTemplate = &tmpl;
        // With a template set, construction copies only the extension texts: the template's
        // Exclude flag and MaxKB of 9 are not taken over.
        TDClass made;
        QCOMPARE(made.FileTypes[ftText].Exts, FactoryExtensions(ftText));
        QCOMPARE(made.FileTypes[ftUDef].Exts, std::string("my"));
        QVERIFY(!made.FileTypes[ftText].Exclude);
        QCOMPARE(made.FileTypes[ftText].MaxKB, 0);
        QCOMPARE(made.LimSize, 0);  // factory defaults are not applied

        // Without "FTText.Exts" the categories keep their construction values.
        auto old = readKeys({"FTText.B=xxxxx", "FTSizes=5,5", "FTImages.Exts=zzz"});
        QCOMPARE(old->FileTypes[ftImages].Exts, FactoryExtensions(ftImages));
        QCOMPARE(old->FileTypes[ftUDef].Exts, std::string("my"));
        QVERIFY(!old->FileTypes[ftText].Exclude);
        QCOMPARE(old->FileTypes[ftText].MaxKB, 0);
    }

    // ResetToDefaults keeps identity (Caption, IID, URL), run history (LastStart and the S
    // counters) and runtime state (QueuedCount, ProgressText). It resets every other setting to
    // its factory value.
    void factoryDefaults() {
        TDClass p;
        fillProject(p);
        p.QueuedCount = 4;
        p.ProgressText = "1 / 4";
        p.ResetToDefaults();
        QCOMPARE(p.Caption, std::string("Full Project"));
        QCOMPARE(p.IID, 42);
        QCOMPARE(p.URL, std::string("http://example.com/start?a=1&b=2"));
        QCOMPARE(p.LastStart, 45000.5);
        QCOMPARE(p.S200, 1);
        QCOMPARE(p.SPar, 6);
        QCOMPARE(p.QueuedCount, 4);
        QCOMPARE(p.ProgressText, std::string("1 / 4"));
        QCOMPARE(p.Img, std::string("Yes"));
        QCOMPARE(p.Lev, 1);
        QCOMPARE(p.Srv, std::string("No"));
        QVERIFY(p.When == 0 && p.Hour == 0 && p.Minute == 0 && p.Weekday == 0 && p.Day == 0 && p.Month == 0);
        QVERIFY(p.User.empty() && p.Psw.empty());
        QVERIFY(!p.ThisWay && !p.LimBSize && !p.LimBTSize && !p.LimBNumber && !p.LTranslate && !p.Once);
        QCOMPARE(p.LimSize, 1000);
        QCOMPARE(p.LimTSize, 10000);
        QCOMPARE(p.LimNumber, 5000);
        QVERIFY(p.EnableScript && p.EnableJava && p.SrvImg);
        QVERIFY(p.FMGroup == 0 && p.FM3Lev == 0 && p.LTMethod == 0 && p.pswMethod == 0);
        QCOMPARE(p.FileTypes[ftText].Exts,
                 std::string("html\r\nhtm\r\nasp\r\nstm\r\nstml\r\nidc\r\nshtml\r\nhtx\r\ntxt\r\ntext\r\n"
                             "js\r\nxsp\r\nrxml\r\nxhtml\r\nphp\r\naspx\r\njsp"));
        QCOMPARE(p.FileTypes[ftImages].Exts, std::string("gif\r\njpg\r\njpeg\r\ntif\r\ntiff\r\nxbm\r\nfif\r\nbmp\r\n"
                                                         "png\r\nsvg\r\nsvgz\r\nwebp\r\navif\r\nico\r\napng\r\njxl"));
        QCOMPARE(p.FileTypes[ftVideo].Exts, std::string("mpg\r\navi\r\nani\r\nmpeg\r\nmov\r\nfli\r\nflc\r\n"
                                                        "mp4\r\nm4v\r\nwebm\r\nogv\r\nmkv\r\nwmv"));
        QCOMPARE(p.FileTypes[ftAudio].Exts,
                 std::string("wav\r\nriff\r\nmp3\r\nmid\r\nmp2\r\nogg\r\noga\r\nopus\r\nflac\r\nm4a\r\naac\r\nweba"));
        QCOMPARE(p.FileTypes[ftArchive].Exts,
                 std::string("zip\r\narc\r\ngz\r\nz\r\narj\r\nlha\r\nlay\r\nlei\r\nrar\r\ncab\r\ntar\r\n"
                             "7z\r\nbz2\r\nxz\r\ntgz\r\nzst"));
        QCOMPARE(p.FileTypes[ftUDef].Exts, std::string());
        // Apart from Exts, every category must equal a default-constructed TFTRec, so flags, sizes
        // and locations are all reset.
        for (int c = 0; c < ftCount; ++c) {
            TFTRec expected;
            expected.Exts = p.FileTypes[c].Exts;
            QVERIFY(p.FileTypes[c] == expected);
        }
        QVERIFY(p.RSrvsBx == 0 && p.RPathBx == 0 && p.RFileBx == 0 && p.RProtBx == 0);
        QVERIFY(p.RSrvsIn.empty() && p.RSrvsEx.empty() && p.RPathIn.empty() && p.RPathEx.empty() && p.RFileIn.empty() &&
                p.RFileEx.empty());
        QCOMPARE(p.RProt, -1);

        // Resetting a fresh template still keeps its Caption, just as it keeps a filled Project's.
        TDClass templ;
        templ.Caption = "My template";
        templ.ResetToDefaults();
        QCOMPARE(templ.Caption, std::string("My template"));
    }

    // The setting that adds a type's extension to stored names is written
    // after the older keys and only when set, so Projects without it keep the
    // older form; it is read back, copied and reset with the others.
    void adjustedExtensionsKeyOnlyWhenSet() {
        TDClass p;
        p.AdjustExtension = true;
        const std::vector<std::string> lines = linesOf(objectText(p));
        // The default 65 lines plus AdjustExt=True make 66, placed after SPar.
        QCOMPARE(lines.size(), size_t(66));
        QCOMPARE(lines.back(), std::string("AdjustExt=True"));
        auto back = readProject(objectText(p));
        QVERIFY(back && back->AdjustExtension);
        TDClass copy;
        copy.Assign(*back);
        QVERIFY(copy.AdjustExtension);
        copy.ResetToDefaults();
        QVERIFY(!copy.AdjustExtension);
        // After the reset the key is false again and is left out, giving 65 lines once more.
        QCOMPARE(linesOf(objectText(copy)).size(), size_t(65));
    }

    // Running the pages' scripts is kept the same way.
    void renderScriptsKeyOnlyWhenSet() {
        // RenderScripts is off at construction, so without it being set the Project writes only
        // the 65 default lines.
        TDClass p;
        QVERIFY(!p.RenderScripts);
        p.RenderScripts = true;
        const std::vector<std::string> lines = linesOf(objectText(p));
        QCOMPARE(lines.size(), size_t(66));
        QCOMPARE(lines.back(), std::string("RenderScripts=True"));
        auto back = readProject(objectText(p));
        QVERIFY(back && back->RenderScripts);
        TDClass copy;
        copy.Assign(*back);
        QVERIFY(copy.RenderScripts);
        copy.ResetToDefaults();
        QVERIFY(!copy.RenderScripts);
    }

    // The request settings that quarrow-cli get's wget-style options set are
    // kept the same way: written only when set, read back, copied, reset.
    void requestSettingsKeysOnlyWhenSet_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("line");
        // Each row names one field, selected by the field number in the lambdas below, and the
        // line expected for it.
        QTest::newRow("user agent") << 0 << "UserAgent=Probe/2 (x)";
        // The two header lines are joined with \x02\x01, the separator the list encoding uses.
        QTest::newRow("header lines") << 1 << QString("Headers=X-A: 1") + QChar(2) + QChar(1) + "Accept-Language: de";
        QTest::newRow("robots.txt obeyed") << 2 << "Robots=True";
    }
    void requestSettingsKeysOnlyWhenSet() {
        QFETCH(int, field);
        QFETCH(QString, line);
        // Sets only the row's field, leaving the other two at their construction values.
        auto set = [field](TDClass& p) {
            if (field == 0) p.UserAgent = "Probe/2 (x)";
            if (field == 1) p.Headers = {"X-A: 1", "Accept-Language: de"};
            if (field == 2) p.Robots = true;
        };
        auto isSet = [field](const TDClass& p) {
            return field == 0 ? p.UserAgent == "Probe/2 (x)"
                 : field == 1 ? p.Headers == std::vector<std::string>{"X-A: 1", "Accept-Language: de"}
                              : p.Robots;
        };
        TDClass p;
        QVERIFY(!isSet(p));
        QCOMPARE(linesOf(objectText(p)).size(), size_t(65));
        set(p);
        const std::vector<std::string> lines = linesOf(objectText(p));
        QCOMPARE(lines.size(), size_t(66));
        // Only the start of the line is compared, so anything the encoder may add after the last
        // header does not matter here.
        QVERIFY2(QString::fromStdString(lines.back()).startsWith(line), lines.back().c_str());
        auto back = readProject(objectText(p));
        QVERIFY(back && isSet(*back));
        TDClass copy;
        copy.Assign(*back);
        QVERIFY(isSet(copy));
        copy.ResetToDefaults();
        QVERIFY(!isSet(copy));
        QCOMPARE(linesOf(objectText(copy)).size(), size_t(65));
    }

    void assignCopiesSettings() {
        // The site map file lives under the temporary home, so AddToSiteMap below touches no real
        // file.
        test::TempHome home;
        TDClass src;
        fillProject(src);
        TDContainer folder;
        src.FolderNode = &folder;
        src.ProgressText = "3 / 9";
        src.QueuedCount = 9;
        src.DoneCount = 3;
        src.BytesLoaded = 1234;
        src.ActiveCount = 2;
        src.OnNotify = [](TDClass*, int, int64_t) {};
        src.AddToSiteMap("/tmp/x");
        TDClass dst;
        // Assign copies every stored field, since the texts match, along with FolderNode and
        // ProgressText. It does not copy the counters, the callback or the site map.
        dst.Assign(src);
        QCOMPARE(objectText(dst), objectText(src));
        QCOMPARE(dst.Kind, kKindProject);
        QCOMPARE(dst.FolderNode, &folder);
        QCOMPARE(dst.ProgressText, std::string("3 / 9"));
        QVERIFY(dst.QueuedCount == 0 && dst.DoneCount == 0 && dst.BytesLoaded == 0 && dst.ActiveCount == 0);
        QVERIFY(!dst.OnNotify);
        QVERIFY(!dst.SiteMap);
        // The lists are copies.
        dst.RSrvsIn.push_back("changed");
        dst.RFileEx.clear();
        QCOMPARE(src.RSrvsIn.size(), size_t(3));
        QCOMPARE(src.RFileEx.size(), size_t(1));
    }

    void siteMap() {
        test::TempHome home;
        TDClass p;
        p.IID = 12;
        // The map file is named after the identifier, with .map, inside the home directory.
        QCOMPARE(p.SiteMapFileName(), home.file("12.map"));
        QVERIFY(test::writeAll(home.file("12.map"), "b\r\na\r\nB\r\n\r\n"));
        const SortedStringList& map = p.GetSiteMap();
        // The file is read on first use. Entries are sorted by plain byte comparison, so "B" comes
        // before "a", and the blank line is dropped.
        QCOMPARE(map.ToVector(), (std::vector<std::string>{"B", "a", "b"}));  // exact comparison
        QVERIFY(!p.SiteMapDirty);
        // AddToSiteMap trims surrounding whitespace. A blank result returns -1 and does not mark
        // the map dirty.
        QCOMPARE(p.AddToSiteMap("   "), -1);
        QVERIFY(!p.SiteMapDirty);
        // The return value is the entry's sorted position: '/' sorts before 'B', so the trimmed
        // "/x/y.html" lands at 0.
        QCOMPARE(p.AddToSiteMap("  /x/y.html \t"), 0);
        QVERIFY(p.SiteMapDirty);
        // map is a reference to the Project's list, so Count shows the one new entry: the
        // duplicate added nothing.
        QCOMPARE(p.AddToSiteMap("/x/y.html"), 0);  // a duplicate keeps its position
        QCOMPARE(map.Count(), 4);
        p.SaveSiteMap();
        QVERIFY(!p.SiteMapDirty);
        QCOMPARE(test::readAll(home.file("12.map")), QByteArray("/x/y.html\r\nB\r\na\r\nb\r\n"));

        // Writing the Project's text touches no file; its save writes the map.
        p.AddToSiteMap("/z");
        // Writing the object text does not save the map file, so the pending /z is still missing
        // from it afterwards.
        objectText(p);
        QVERIFY(p.SiteMapDirty);
        QCOMPARE(test::readAll(home.file("12.map")), QByteArray("/x/y.html\r\nB\r\na\r\nb\r\n"));
        QVERIFY(p.SaveSiteMap());
        QVERIFY(!p.SiteMapDirty);
        QCOMPARE(test::readAll(home.file("12.map")), QByteArray("/x/y.html\r\n/z\r\nB\r\na\r\nb\r\n"));

        // A fresh Project with the same identifier loads the file.
        TDClass again;
        again.IID = 12;
        // A second Project reads the saved file on first access and sees all five entries.
        QCOMPARE(again.GetSiteMap().Count(), 5);

        p.DeleteSiteMap();
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("12.map"))));
        // A second DeleteSiteMap when the file is already gone is expected to do nothing harmful.
        p.DeleteSiteMap();  // nothing to delete

        // A failed write leaves the map dirty for the next try.
        TDClass q;
        q.IID = 13;
        // A directory at the map's path makes the write fail.
        QVERIFY(QDir().mkpath(QString::fromStdString(home.file("13.map"))));
        q.AddToSiteMap("/f");
        // The failed save leaves the map dirty, so once the directory is removed the next save
        // writes the entry.
        q.SaveSiteMap();
        QVERIFY(q.SiteMapDirty);
        QVERIFY(QDir(QString::fromStdString(home.file("13.map"))).removeRecursively());
        q.SaveSiteMap();
        QVERIFY(!q.SiteMapDirty);
        QCOMPARE(test::readAll(home.file("13.map")), QByteArray("/f\r\n"));

        // No map used: nothing is written.
        TDClass r;
        r.IID = 14;
        // This Project never loaded or changed its map, so saving creates no file.
        r.SaveSiteMap();
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("14.map"))));
    }

    // Two Projects with one identifier stand for two processes (the window
    // and a quarrow-cli command) that read the same site map and change it.
    // Each step is "+entry" (stored), "-entry" (its file deleted) or "clear"
    // (all files deleted); whichever saves first, the file ends the same.
    void siteMapChangesOfTwoProcessesMerge_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("adds from both") << QStringList{"/s/old"} << QStringList{"+/s/a1", "+/s/a2"}
                                        << QStringList{"+/s/b1", "+/s/a2"}
                                        << QStringList{"/s/a1", "/s/a2", "/s/b1", "/s/old"};
        QTest::newRow("a removal and adds") << QStringList{"/s/1", "/s/2"} << QStringList{"-/s/1"}
                                            << QStringList{"+/s/b1"} << QStringList{"/s/2", "/s/b1"};
        QTest::newRow("removals by both") << QStringList{"/s/1", "/s/2", "/s/3"} << QStringList{"-/s/1"}
                                          << QStringList{"-/s/3", "+/s/b1"} << QStringList{"/s/2", "/s/b1"};
        QTest::newRow("cleared") << QStringList{"/s/1", "/s/2"} << QStringList{"+/s/a1", "clear"}
                                 << QStringList{"+/s/b1", "+/s/b2"} << QStringList{"/s/b1", "/s/b2"};
        QTest::newRow("cleared, then stored again") << QStringList{"/s/1", "/s/2"} << QStringList{"clear", "+/s/2"}
                                                    << QStringList{"+/s/b1"} << QStringList{"/s/2", "/s/b1"};
        QTest::newRow("no file yet") << QStringList{} << QStringList{"+/s/a1"} << QStringList{"+/s/b1"}
                                     << QStringList{"/s/a1", "/s/b1"};
    }
    // A step that removes an entry must find it, since RemoveFromSiteMap is checked for success.
    void siteMapChangesOfTwoProcessesMerge() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, after);
        const auto lines = [](const QStringList& entries) {
            QByteArray text;
            for (const QString& e : entries) text += e.toUtf8() + "\r\n";
            return text;
        };
        const auto change = [](TDClass& p, const QStringList& steps) {
            p.GetSiteMap();  // each process read the file before the other saved
            for (const QString& step : steps) {
                if (step == "clear") p.ClearSiteMap();
                else if (step.startsWith('+')) p.AddToSiteMap(step.mid(1).toStdString());
                else QVERIFY(p.RemoveFromSiteMap(step.mid(1).toStdString()));
            }
        };
        // Both save orders run on fresh files and must give the same result.
        for (const bool firstSavesFirst : {true, false}) {
            test::TempHome home;
            if (!before.isEmpty()) QVERIFY(test::writeAll(home.file("20.map"), lines(before)));
            TDClass a, b;
            a.IID = b.IID = 20;
            // Both Projects read the file before either one changes it, so each save has to merge
            // with what the other one saved before it.
            a.GetSiteMap();
            b.GetSiteMap();
            change(a, first);
            change(b, second);
            TDClass& early = firstSavesFirst ? a : b;
            TDClass& late = firstSavesFirst ? b : a;
            QVERIFY(early.SaveSiteMap());
            QVERIFY(late.SaveSiteMap());
            QCOMPARE(test::readAll(home.file("20.map")), lines(after));
            // The later saver's list shows what the file holds.
            QCOMPARE(QByteArray::fromStdString(late.GetSiteMap().Text()), lines(after));
            // Saving again with nothing changed writes nothing new.
            QVERIFY(early.SaveSiteMap());
            QCOMPARE(test::readAll(home.file("20.map")), lines(after));
        }
    }

    // A map file that cannot be read is never written over: the changes
    // wait, and once the file is readable again they join what it holds.
    // Odd text loses no entry: any non-empty line is one.
    void siteMapFileThatIsOddOrUnreadableIsKept() {
        // The Project's map is loaded from the file by the add, before the file is replaced.
        test::TempHome home;
        const std::string file = home.file("21.map");
        QVERIFY(test::writeAll(file, "/s/1\r\n"));
        TDClass p;
        p.IID = 21;
        p.AddToSiteMap("/s/new");

        QVERIFY(QFile::remove(QString::fromStdString(file)));
        // A symbolic link that points to itself cannot be opened. The save fails, the link is not
        // replaced and the change stays pending.
        QVERIFY(QFile::link(QString::fromStdString(file), QString::fromStdString(file)));  // a link to itself
        QVERIFY(!p.SaveSiteMap());
        QVERIFY(p.SiteMapDirty);
        QVERIFY(QFileInfo(QString::fromStdString(file)).isSymLink());

        // Another program left a file with LF and lone CR line ends, blank
        // lines, duplicates, blanks, bytes above 0x7F and no last line end.
        QVERIFY(QFile::remove(QString::fromStdString(file)));
        // LF, lone CR and CRLF all end lines, and empty lines are dropped. Lines read from a file
        // are not trimmed, so " /s/blank " keeps its spaces and sorts first, because a space comes
        // before '/'.
        QVERIFY(test::writeAll(file, "/z/last\n\n/s/1\r/s/1\n /s/blank \r\n/s/\xE9t\xE9\r\n\r\n/a/first"));
        QVERIFY(p.SaveSiteMap());
        QVERIFY(!p.SiteMapDirty);
        // The duplicate /s/1 is kept once, bytes above 0x7F sort after ASCII, and the last line is
        // read without a line end.
        QCOMPARE(test::readAll(file), QByteArray(" /s/blank \r\n/a/first\r\n/s/1\r\n/s/new\r\n/s/\xE9t\xE9\r\n"
                                                 "/z/last\r\n"));

        // Deleting the Project removes the file whole; nothing pending brings it back.
        p.AddToSiteMap("/s/later");
        // Deleting discards the pending /s/later, so the following save succeeds without writing
        // the file again.
        p.DeleteSiteMap();
        QVERIFY(p.SaveSiteMap());
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
    }
};

// Provides main with a non-GUI application object. The moc include is needed because the class
// with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestProjects)
#include "test_projects.moc"
