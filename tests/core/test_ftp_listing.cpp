// Folder listings as HTML pages of links, sizes from one-file listings, and
// the header made up for an ftp reply.
#include "net/ftp_listing.h"

#include <QtTest>

using namespace quarrow;

namespace {

// Wraps the std::string results of the listing functions as QByteArray, so QCOMPARE can compare
// them byte for byte and print both sides when they differ.
QByteArray B(const std::string& s) { return QByteArray::fromStdString(s); }
// A converted page opens with this exactly once. The rows of lines_data leave it out, and the
// checks put it in front of the expected text.
const QByteArray kStart = "<HTML><PRE>\r\n";

// Runs a listing through ListingToHtml as the client does: reads of at most
// `readSize` bytes into a 2048-byte buffer after the bytes carried from the
// previous read; at the end the carried bytes are dropped, or converted with `last`.
QByteArray ThroughBuffer(const QByteArray& listing, int readSize, bool last = false) {
    // One state lives across every call, so the page start is written only on the first call and
    // the long-line status carries from one read to the next.
    ListingState state;
    QByteArray out;
    std::string buffer;
    int at = 0;
    while (at < listing.size()) {
        // Room is what the 2048-byte buffer has left after the carried bytes. If the carry fills
        // it, no read could add bytes, so the function returns a text that no expected page
        // equals.
        const int room = 2048 - int(buffer.size());
        if (room <= 0) return "carry filled the buffer";
        // The read takes the smallest of readSize, the room left and the bytes still unread. For
        // example, with readSize 100, 30 carried bytes and 500 unread, n is 100.
        const int n = qMin(qMin(readSize, room), int(listing.size()) - at);
        buffer.append(listing.constData() + at, size_t(n));
        at += n;
        // Only complete lines are converted; c.tail reports how many bytes at the end of the
        // buffer were left unconverted.
        const ListingChunk c = ListingToHtml(buffer, state);
        out += B(c.html);
        // Keeps only the last c.tail bytes as carry for the next read. For example, with 50
        // buffered bytes and a tail of 10, the first 40 are erased.
        buffer.erase(0, buffer.size() - c.tail);
    }
    // The final call converts the carried bytes as a line even without a break. Without `last`,
    // they are dropped, which matches what a single call returns for a trailing unfinished line.
    if (last) out += B(ListingToHtml(buffer, state, true).html);
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the rows that the slot of
// the same name reads with QFETCH.
class TestFtpListing : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs raw listing bytes with the HTML expected for them. Lines that are not
    // recognised are still escaped but not linked.
    void lines_data() {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QByteArray>("html");  // without the page start
        QTest::newRow("file") << QByteArray("-rw-r--r--   1 root  root   18 Dec 13 02:15 f.txt\r\n")
                              << QByteArray("-rw-r--r--   1 root  root   18 Dec 13 02:15 <a href=\"f.txt\">f.txt</a>\r\n");
        QTest::newRow("folder gets a slash") << QByteArray("drwxr-xr-x 2 u g 4096 Jan  1  2020 pub\r\n")
                                             << QByteArray("drwxr-xr-x 2 u g 4096 Jan  1  2020 <a href=\"pub/\">pub</a>\r\n");
        // The href takes the whole rest of the line, while the visible link text is only its first
        // word.
        QTest::newRow("name with spaces") << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 my big file.txt\n")
                                          << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"my big file.txt\">my</a>\n");
        // The server follows a link fetched by its own name; "name -> target" names nothing.
        QTest::newRow("symbolic link") << QByteArray("lrwxrwxrwx 1 u g 7 Jan 1 2020 latest -> v2\r\n")
                                       << QByteArray("lrwxrwxrwx 1 u g 7 Jan 1 2020 <a href=\"latest\">latest</a> -&gt; v2\r\n");
        // For a symbolic link the href stops before " -> ", and the target after it is kept as
        // escaped text, spaces included.
        QTest::newRow("symbolic link with spaces")
            << QByteArray("lrwxrwxrwx 1 u g 7 Jan 1 2020 release notes.txt -> notes/v 2.txt\r\n")
            << QByteArray("lrwxrwxrwx 1 u g 7 Jan 1 2020 <a href=\"release notes.txt\">release</a> -&gt; notes/v 2.txt\r\n");
        // In a DOS line the size column may be <DIR>; it is escaped in the output, and the name
        // gets a trailing slash as a folder.
        QTest::newRow("DOS folder") << QByteArray("12-13-26  04:25PM       <DIR>          pub\r\n")
                                    << QByteArray("12-13-26  04:25PM       &lt;DIR&gt;          <a href=\"pub/\">pub</a>\r\n");
        QTest::newRow("DOS file with spaces")
            << QByteArray("01-02-2026  16:05                 1234 read me.txt\r\n")
            << QByteArray("01-02-2026  16:05                 1234 <a href=\"read me.txt\">read</a>\r\n");
        // Here the size column is neither digits nor <DIR>, so the line is copied unchanged.
        QTest::newRow("DOS-like line without a size stays")
            << QByteArray("12-13-26  04:25PM  big  name\r\n") << QByteArray("12-13-26  04:25PM  big  name\r\n");
        // The arrow is split off only for entries of type l; in an ordinary file line it is part
        // of the name.
        QTest::newRow("arrow in a file name stays") << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 a -> b\r\n")
                                                    << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"a -> b\">a</a>\r\n");
        // The type letter f is linked like a plain file, with no slash.
        QTest::newRow("f entry") << QByteArray("frw-r--r-- 1 u g 7 Jan 1 2020 x\r\n")
                                 << QByteArray("frw-r--r-- 1 u g 7 Jan 1 2020 <a href=\"x\">x</a>\r\n");
        // A tab or a control byte such as \x01 counts as a field separator, just like a space.
        QTest::newRow("tabs and control characters separate fields")
            << QByteArray("-rw-r--r--\t1\tu\tg\t5\tJan\t1\x01" "2020\tx.txt\r\n")
            << QByteArray("-rw-r--r--\t1\tu\tg\t5\tJan\t1\x01" "2020\t<a href=\"x.txt\">x.txt</a>\r\n");
        // Bytes above 0x7F pass into both the href and the link text without escaping.
        QTest::newRow("eight-bit name") << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 \xc3\xa9t\xc3\xa9\r\n")
                                        << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"\xc3\xa9t\xc3\xa9\">\xc3\xa9t\xc3\xa9</a>\r\n");
        // A permission string with s or t in it, as here and in the next row, leaves the line
        // unlinked.
        QTest::newRow("set-group-id folder is not linked") << QByteArray("drwxr-sr-x 2 u g 4096 Jan 1 2020 shared\r\n")
                                                           << QByteArray("drwxr-sr-x 2 u g 4096 Jan 1 2020 shared\r\n");
        QTest::newRow("sticky folder is not linked") << QByteArray("drwxrwxrwt 2 u g 4096 Jan 1 2020 tmp\r\n")
                                                     << QByteArray("drwxrwxrwt 2 u g 4096 Jan 1 2020 tmp\r\n");
        // A mark after the ten permission characters stops the line being linked.
        QTest::newRow("access list mark") << QByteArray("-rw-r--r--+ 1 u g 5 Jan 1 2020 a\r\n")
                                          << QByteArray("-rw-r--r--+ 1 u g 5 Jan 1 2020 a\r\n");
        // Permissions shorter than ten characters are not taken for a listing line.
        QTest::newRow("short permissions") << QByteArray("drwx 2 u g 4096 Jan 1 2020 pub\r\n")
                                           << QByteArray("drwx 2 u g 4096 Jan 1 2020 pub\r\n");
        // With one field fewer than a full listing line, the name cannot be located, so nothing is
        // linked.
        QTest::newRow("no group column") << QByteArray("-rw-r--r-- 1 owner 5 Jan 1 2020 a.txt\r\n")
                                         << QByteArray("-rw-r--r-- 1 owner 5 Jan 1 2020 a.txt\r\n");
        // A summary line is passed through as text.
        QTest::newRow("total line") << QByteArray("total 12\r\n") << QByteArray("total 12\r\n");
        // A hostile server's names and lines stay text in the stored page.
        QTest::newRow("markup in a name")
            << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 a\"><script>x</script>&b\r\n")
            << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"a%22><script>x</script>&b\">"
                          "a\"&gt;&lt;script&gt;x&lt;/script&gt;&amp;b</a>\r\n");
        // Escaping applies to every line, not only to names that get linked.
        QTest::newRow("markup in another line") << QByteArray("<script>alert(1)</script>\r\n")
                                                << QByteArray("&lt;script&gt;alert(1)&lt;/script&gt;\r\n");
        // A lone CR does not end a line. A CR before the permissions, or doubled before the break,
        // does not stop the line being linked, and it is kept in the output.
        QTest::newRow("empty lines and lone CR") << QByteArray("\r\n\r-rw-r--r-- 1 u g 5 Jan 1 2020 a\r\r\n")
                                                 << QByteArray("\r\n\r-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"a\">a</a>\r\r\n");
        // The bytes after the last line feed produce no HTML; they are reported as the tail for
        // the caller to carry.
        QTest::newRow("unfinished last line is held")
            << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 a\r\n-rw-r--r-- 1 u g 5 Jan 1 2020 b")
            << QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"a\">a</a>\r\n");
    }
    // Each row is checked once in a single call, then through the reading loop with several read
    // sizes.
    void lines() {
        QFETCH(QByteArray, listing);
        QFETCH(QByteArray, html);
        ListingState state;
        const ListingChunk c = ListingToHtml(listing.toStdString(), state);
        QCOMPARE(B(c.html), kStart + html);
        // The tail equals the bytes after the last '\n'. If there is no '\n', lastIndexOf gives
        // -1, so the tail is the whole listing.
        QCOMPARE(int(c.tail), int(listing.size() - listing.lastIndexOf('\n') - 1));
        // Reads of any size give the same page, one start only.
        for (int readSize : {1, 3, 17, 100, 2048}) QCOMPARE(ThroughBuffer(listing, readSize), kStart + html);
    }

    // Passing the final flag turns an unfinished last line into a linked line, with no break
    // added, both through reads of 9 bytes and in one call.
    void lastLineWithoutBreak() {
        const QByteArray listing = "drwxr-xr-x 2 u g 1 Jan 1 2020 a\r\n-rw-r--r-- 1 u g 5 Jan 1 2020 b";
        const QByteArray full = kStart + "drwxr-xr-x 2 u g 1 Jan 1 2020 <a href=\"a/\">a</a>\r\n"
                                         "-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"b\">b</a>";
        QCOMPARE(ThroughBuffer(listing, 9, true), full);
        ListingState state;
        QCOMPARE(B(ListingToHtml(listing.toStdString(), state, true).html), full);
        // After the final call the state is not left in the long-line mode.
        QVERIFY(!state.inLongLine);
    }

    // A read size of 1 << 20 is larger than the 2048-byte buffer, so that row takes the
    // single-call branch of longLine.
    void longLine_data() {
        QTest::addColumn<int>("readSize");
        QTest::newRow("whole") << (1 << 20);
        QTest::newRow("reads of 2048") << 2048;
        QTest::newRow("reads of 1000") << 1000;
    }
    void longLine() {
        QFETCH(int, readSize);
        // A 100 KB listing line between two ordinary ones: nothing is lost, the
        // line after it is still linked, and the buffer never fills with carry.
        const QByteArray name(100 * 1024, 'n');
        // The middle line's name alone is 100 KB, far more than one 2048-byte buffer can carry.
        const QByteArray listing = "-rw-r--r-- 1 u g 5 Jan 1 2020 a\r\n-rw-r--r-- 1 u g 5 Jan 1 2020 " + name +
                                   "\r\n-rw-r--r-- 1 u g 5 Jan 1 2020 z\r\n";
        const QByteArray first = "-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"a\">a</a>\r\n";
        const QByteArray last = "-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"z\">z</a>\r\n";
        QByteArray html;
        // Given all at once, the long line is complete, so it is converted and linked like any
        // other.
        if (readSize > 2048) {
            ListingState state;
            html = B(ListingToHtml(listing.toStdString(), state).html);
            QCOMPARE(html, kStart + first + "-rw-r--r-- 1 u g 5 Jan 1 2020 <a href=\"" + name + "\">" + name +
                               "</a>\r\n" + last);
            return;
        }
        // Through the buffer, the line can never be held whole. Had the function kept carrying it,
        // ThroughBuffer would have returned its "carry filled the buffer" text instead.
        html = ThroughBuffer(listing, readSize);
        // Too long to carry: the long line passes through unconverted.
        QCOMPARE(html, kStart + first + "-rw-r--r-- 1 u g 5 Jan 1 2020 " + name + "\r\n" + last);
    }

    // A read of 3000 bytes without any break is passed through as is, with tail 0, and the state
    // records that a line is still in progress.
    void readWithoutBreak() {
        ListingState state;
        const std::string big(3000, 'd');
        ListingChunk c = ListingToHtml(big, state);
        QCOMPARE(B(c.html), kStart + QByteArray::fromStdString(big));
        QCOMPARE(int(c.tail), 0);
        QVERIFY(state.inLongLine);
        // The rest of that line is not taken for a listing line.
        c = ListingToHtml("rwxr-xr-x 2 u g 1 Jan 1 2020 x\r\ndrwxr-xr-x 2 u g 1 Jan 1 2020 y\r\n", state);
        // The rest of the long line, up to its break, is copied unchanged even though it looks
        // like a listing line. The line after it is linked again.
        QCOMPARE(B(c.html), QByteArray("rwxr-xr-x 2 u g 1 Jan 1 2020 x\r\ndrwxr-xr-x 2 u g 1 Jan 1 2020 <a href=\"y/\">y</a>\r\n"));
        // The break that ends the long line clears the long-line state.
        QVERIFY(!state.inLongLine);
    }

    // An expected size of 0 stands for "no size found".
    void sizeFromListing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::newRow("usual") << QByteArray("-rw-r--r--   1 root     root         2000 Dec 13 02:15 f.bin\r\n")
                               << "/pub/f.bin" << qint64(2000);
        // Backslashes separate folders too; only the last part of the path is looked for.
        QTest::newRow("backslash path") << QByteArray("-rw-r--r-- 1 u g 77 Jan 1 2020 f.bin\r\n") << "\\pub\\f.bin"
                                        << qint64(77);
        // 5000000000 does not fit in 32 bits, so the size is read as a 64-bit value.
        QTest::newRow("large") << QByteArray("-rw-r--r-- 1 u g 5000000000 Jan 1 2020 big.iso\n") << "/big.iso"
                               << qint64(5000000000);
        // The size of f.bin.old, 10, is returned: the first line that contains the name is taken,
        // even where it is only the start of a longer name.
        QTest::newRow("first line naming the file")
            << QByteArray("-rw-r--r-- 1 u g 10 Jan 1 2020 f.bin.old\r\n-rw-r--r-- 1 u g 20 Jan 1 2020 f.bin\r\n")
            << "/f.bin" << qint64(10);
        // Once a line containing the name is found, later lines are not tried. This one is not a
        // listing line, so the result is 0 although the next line would give 20.
        QTest::newRow("that line is no listing line")
            << QByteArray("total f.bin\r\n-rw-r--r-- 1 u g 20 Jan 1 2020 f.bin\r\n") << "/f.bin" << qint64(0);
        // Lines that do not contain the name are skipped.
        QTest::newRow("other lines first") << QByteArray("total 8\r\n-rw-r--r-- 1 u g 20 Jan 1 2020 f.bin\r\n")
                                           << "/f.bin" << qint64(20);
        // The name is matched with letter case.
        QTest::newRow("letter case counts") << QByteArray("-rw-r--r-- 1 u g 20 Jan 1 2020 F.BIN\r\n") << "/f.bin"
                                            << qint64(0);
        // The size field must be all digits; "2k" gives 0.
        QTest::newRow("not a number") << QByteArray("-rw-r--r-- 1 u g 2k Jan 1 2020 f.bin\r\n") << "/f.bin"
                                      << qint64(0);
        // A set-user-id permission string gives 0.
        QTest::newRow("set-user-id") << QByteArray("-rwsr-xr-x 1 u g 20 Jan 1 2020 f.bin\r\n") << "/f.bin" << qint64(0);
        // With too few fields there is no size column to read.
        QTest::newRow("too few fields") << QByteArray("-rw-r--r-- 1 u f.bin\r\n") << "/f.bin" << qint64(0);
        QTest::newRow("not listed") << QByteArray("-rw-r--r-- 1 u g 20 Jan 1 2020 other\r\n") << "/f.bin" << qint64(0);
        // Empty text gives 0.
        QTest::newRow("empty") << QByteArray() << "/f.bin" << qint64(0);
        // In a DOS line the size is the field before the name.
        QTest::newRow("DOS line") << QByteArray("12-13-26  04:25PM             734720 f.bin\r\n") << "/pub/f.bin"
                                  << qint64(734720);
        // A <DIR> entry has no size, so the result is 0.
        QTest::newRow("DOS folder line") << QByteArray("12-13-26  04:25PM  <DIR>  f.bin\r\n") << "/f.bin" << qint64(0);
    }
    void sizeFromListing() {
        QFETCH(QByteArray, text);
        QFETCH(QString, path);
        QFETCH(qint64, size);
        // The path is passed as given, drive of folders and all; the expectations show that only
        // its last part matters.
        QCOMPARE(qint64(SizeFromListing(text.toStdString(), path.toStdString())), size);
    }

    // Each row describes one download and the exact header text expected, along with the received
    // count the header leaves behind.
    void header_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("receivedAfter");
        // A folder is sent as HTML with status 200 and no length.
        QTest::newRow("folder") << true << "ftp://h/pub/" << qint64(0) << qint64(0) << false
                                << QByteArray("HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n") << qint64(0);
        // With a known size the header carries that length, and the type is application/ftp-data.
        QTest::newRow("file of known size")
            << false << "ftp://h/f.bin" << qint64(4096) << qint64(0) << false
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 4096\r\nContent-type: application/ftp-data\r\n\r\n")
            << qint64(0);
        // A file ending in .html is given the type text/html.
        QTest::newRow("page") << false << "ftp://h/index.html" << qint64(10) << qint64(0) << false
                              << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\nContent-type: text/html\r\n\r\n")
                              << qint64(0);
        // The .shtm ending is also taken for a page.
        QTest::newRow("short page extension") << false << "ftp://h/a.shtm" << qint64(10) << qint64(0) << false
                                              << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\nContent-type: text/html\r\n\r\n")
                                              << qint64(0);
        // The ending is judged on the last part of the path only, so a folder named x.htm does not
        // make readme a page.
        QTest::newRow("htm in a folder name") << false << "ftp://h/x.htm/readme" << qint64(10) << qint64(0) << false
                                              << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\nContent-type: application/ftp-data\r\n\r\n")
                                              << qint64(0);
        // A resumed download gets status 206. The length is what remains, 1000 − 400 = 600, and
        // the range runs from byte 400 to 999 of 1000. The received count stays 400.
        QTest::newRow("resumed") << false << "ftp://h/f.bin" << qint64(1000) << qint64(400) << true
                                 << QByteArray("HTTP/1.0 206 OK\r\nContent-Length: 600\r\nContent-type: application/ftp-data\r\n"
                                               "Content-Range: bytes 400-999/1000\r\n\r\n")
                                 << qint64(400);
        // Resuming from byte 0 is sent as a full 200 reply with no range, even though partial is
        // set.
        QTest::newRow("resumed one-byte file") << false << "ftp://h/f" << qint64(1) << qint64(0) << true
                                               << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-type: application/ftp-data\r\n\r\n")
                                               << qint64(0);
        // With the size unknown there is no Content-Length, and the received count is reset from
        // 50 to 0.
        QTest::newRow("length never learnt") << false << "ftp://h/f.bin" << qint64(-1) << qint64(50) << false
                                             << QByteArray("HTTP/1.0 200 OK\r\nContent-type: application/ftp-data\r\n\r\n")
                                             << qint64(0);
    }
    void header() {
        QFETCH(bool, folder);
        QFETCH(QString, url);
        QFETCH(qint64, fileSize);
        QFETCH(qint64, received);
        QFETCH(bool, partial);
        QFETCH(QByteArray, text);
        QFETCH(qint64, receivedAfter);
        // The fields are given in order: folder, url, file size, bytes already received, partial.
        const FtpHeader h = MakeFtpHeader({folder, url.toStdString(), fileSize, received, partial});
        QCOMPARE(B(h.text), text);
        // The status code is characters 9 to 11 of the status line, for example "200" in "HTTP/1.0
        // 200 OK".
        QCOMPARE(h.statusCode, text.mid(9, 3).toInt());
        QCOMPARE(qint64(h.received), receivedAfter);
        // A length counts as known only when the file size is positive; a size of −1 or 0 leaves
        // it unknown.
        QCOMPARE(h.lengthKnown, fileSize > 0);
        // The content length is the part still to come, for example 1000 − 400 = 600. It is 0 when
        // the size is unknown.
        QCOMPARE(qint64(h.contentLength), fileSize > 0 ? fileSize - received : 0);
    }
};

// Runs the tests without a GUI application object. The .moc include is needed because Q_OBJECT is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestFtpListing)
#include "test_ftp_listing.moc"
