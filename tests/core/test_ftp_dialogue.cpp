// The FTP dialogue as a state machine: what a client sends and does for each
// reply and data-connection event, from the greeting to the transfer, and
// every way it can fail.
#include "net/ftp_dialogue.h"

#include <QtTest>

#include <arpa/inet.h>

using namespace quarrow;

// Registering the params struct as a metatype lets it serve as a QTest data column that QFETCH can
// read back in each row.
Q_DECLARE_METATYPE(quarrow::FtpDialogueParams)

namespace {

// Every row starts from this: a passive-mode download of one file, with all other fields left at
// the struct's defaults. With no userName set, the login goes out as anonymous.
FtpDialogueParams File(const char* path = "/f.bin") {
    FtpDialogueParams p;
    p.host = "ftp.example.com";
    p.path = path;
    p.passive = true;
    return p;
}

// Marking the target as a folder makes the dialogue send CWD and LIST in place of SIZE and RETR.
// The folder rows expect FileSize() to report the 0 set here.
FtpDialogueParams Folder(const char* path = "/pub/") {
    FtpDialogueParams p = File(path);
    p.isFolder = true;
    p.fileSize = 0;
    return p;
}

// The struct is taken by value, so the caller's copy is untouched. This lets a row change one or
// two fields inline from a base such as File() without a named variable.
template <typename F>
FtpDialogueParams With(FtpDialogueParams p, F change) {
    change(p);
    return p;
}

// Turns each action into one short line that the rows compare against. A status of kind skConnect
// gets "* " and any other status gets "? ". A command is shown from its log text, so a password
// appears masked exactly as the log would show it.
QString Show(const FtpAction& a) {
    const QString text = QString::fromStdString(a.text);
    switch (a.kind) {
    case FtpAction::Status: return (a.statusKind == skConnect ? "* " : "? ") + text;
    // Every command ends in CR LF, as the password test's log text shows, and those two characters
    // are cut here.
    case FtpAction::Send: return "> " + QString::fromStdString(a.logText).chopped(2);
    case FtpAction::OpenListener: return "listen";
    case FtpAction::ConnectData:  // after EPSV only the port: the address is the control connection's
        // An empty host prints as "(control)", so a row can tell an EPSV connect from a PASV one
        // by its expected line.
        return QString("data %1:%2").arg(a.data.host.empty() ? "(control)" : QString::fromStdString(a.data.host)).arg(a.data.port);
    case FtpAction::MakeHeader: return "header";
    case FtpAction::RestartTimer: return "timer";
    case FtpAction::Finish:
        // Prints "end <result>: text", with " completed" after the result when that flag is set.
        // Failure rows match this whole line, result number included.
        return QString("end %1%2: %3").arg(a.result).arg(a.completed ? " completed" : "").arg(text);
    }
    // Reached only if the kind matches no case above.
    return "?";
}

// Runs the events through a dialogue and returns every action it gave, in order.
// Events: a reply line ("220 Ready", sent with CR LF), "~raw bytes" (a read as it
// is), "data", "data failed", "socket failed", "listen" (127.0.0.1:1025),
// "probe:listing" (the probe's data connection closed with that listing).
QStringList Run(TFtpDialogue& d, const QStringList& events) {
    // One reader lives across all the events, so a reply split over several "~" reads is put back
    // together before the dialogue sees it.
    FtpReplyReader reader;
    QStringList out;
    // Each action is appended in the order the dialogue returned it, so expected lists fix both
    // the content and the order.
    auto take = [&](const FtpActions& actions) {
        for (const FtpAction& a : actions) out << Show(a);
    };
    for (const QString& e : events) {
        // ListenerOpened's return value is not recorded. So the "listen" lines in expected lists
        // are the dialogue's own OpenListener requests, not these events. That is why a "listen6"
        // event still shows up as "listen".
        if (e == "data") take(d.DataConnected());
        else if (e == "data failed") take(d.DataFailed());
        else if (e == "socket failed") take(d.DataSocketFailed());
        else if (e == "listen") d.ListenerOpened(TNetAddress::FromText("127.0.0.1"), 1025);
        else if (e == "listen6") d.ListenerOpened(TNetAddress::FromText("::1"), 1025);
        else if (e.startsWith("probe:")) take(d.ProbeClosed(e.mid(6).toStdString()));
        else {
            // Plain reply lines get CR LF added. "~" events are fed as raw bytes, so "~150
            // Opening\r\n226 Done\r\n" yields two replies from one read. The loop then hands each
            // complete reply to Reply() in turn, and an unfinished tail waits in the reader for
            // the next read.
            reader.Feed(e.startsWith('~') ? e.mid(1).toStdString() : (e + "\r\n").toStdString());
            FtpReply r;
            while (reader.Next(&r)) take(d.Reply(r));
        }
    }
    // Only actions returned by the dialogue appear, so events it ignores after the end add nothing
    // to the list.
    return out;
}

// Greeting, a request for a password after USER, then success after PASS: the three replies that
// bring a fresh dialogue to logged in.
const QStringList kLogin{"220 Ready", "331 Password required", "230 Logged in"};
const QStringList kLoginShown{"> USER anonymous", "* Logging on...", "> PASS ****", "* Sending password..."};
const QStringList kFileTypeShown{"> TYPE I", "* Setting binary connection..."};
const QString kPasv = "227 Entering Passive Mode (127,0,0,1,4,1).";

}  // namespace

// Covers a session that is already logged in, the full dialogue, each way it ends in failure,
// password masking, the login name, command log text and the connected message.
class TestFtpDialogue : public QObject {
    Q_OBJECT
private slots:
    // A kept session begins after the login and sends TYPE only when the one
    // in force must change; it owes the final reply to RETR or LIST until it comes.
    void keptSession_data() {
        QTest::addColumn<FtpDialogueParams>("params");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("owed");
        // Marks the session as kept and sets the TYPE already in force on it. That is what decides
        // whether a TYPE command is sent at all.
        const auto kept = [](FtpDialogueParams p, char type) {
            p.kept = true;
            p.type = type;
            return p;
        };
        // The tail shared by kept file rows once the PASV reply, 150 and the data connection are
        // all in. "header" comes last, after both.
        const QStringList fetch{"data 127.0.0.1:1025", "> RETR /f.bin", "* Starting transfer...", "header"};
        // Binary is already in force, so no TYPE is sent. The 226 never arrives, so one final
        // reply is still owed.
        QTest::newRow("file, binary in force")
            << kept(File(), 'I') << QStringList{"213 4096", kPasv, "150 Here", "data"}
            << QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=4096.", "> PASV",
                           "* Requesting passive mode..."} + fetch
            << 1;
        QTest::newRow("file, ASCII in force: TYPE I once")
            << kept(File(), 'A') << QStringList{"200 ok", "213 4096", kPasv, "150 Here", "data", "226 Done"}
            << QStringList{"> TYPE I", "* Setting binary connection...", "> SIZE /f.bin", "* Getting file length...",
                           "* Length=4096.", "> PASV", "* Requesting passive mode..."} + fetch
            << 0;
        // A listing wants ASCII and ASCII is in force, so the folder goes from CWD straight to
        // PASV. LIST carries no path after the CWD.
        QTest::newRow("folder, ASCII in force")
            << kept(Folder(), 'A') << QStringList{"250 ok", kPasv, "150 Here", "data"}
            << QStringList{"> CWD /pub/", "* Changing directory...", "> PASV", "* Requesting passive mode...",
                           "data 127.0.0.1:1025", "> LIST", "* Starting transfer...", "header"}
            << 1;
        // A 550 to SIZE switches to the listing probe, which sends TYPE A. The owed count of -1 is
        // what this row expects mid-probe, as its name says the session is not to be kept.
        QTest::newRow("SIZE refused: in the middle of the probe, not to be kept")
            << kept(File(), 'I') << QStringList{"550 No such file"}
            << QStringList{"> SIZE /f.bin", "* Getting file length...", "> TYPE A"} << -1;
        // A missing folder ends with result 6 and nothing owed, so the session can take the next
        // request.
        QTest::newRow("no such folder: the session serves on")
            << kept(Folder(), 'A') << QStringList{"550 No such folder"}
            << QStringList{"> CWD /pub/", "* Changing directory...", "end 6: 550 No such folder"} << 0;
    }
    // A kept session is started with BeginLoggedIn instead of a greeting. Its actions are listed
    // ahead of those produced by the events.
    void keptSession() {
        QFETCH(FtpDialogueParams, params);
        QFETCH(QStringList, events);
        QFETCH(QStringList, shown);
        QFETCH(int, owed);
        TFtpDialogue d(params);
        QStringList out;
        for (const FtpAction& a : d.BeginLoggedIn()) out << Show(a);
        out << Run(d, events);
        QCOMPARE(out, shown);
        QCOMPARE(d.RepliesOwed(), owed);
    }

    // Each row gives the events, every action expected, the state where the dialogue stops and the
    // file size it then reports.
    void dialogue_data() {
        QTest::addColumn<FtpDialogueParams>("params");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<TFtpState>("state");
        QTest::addColumn<qint64>("fileSize");
        const QStringList sizeKnown = kLogin + QStringList{"200 Type set", "213 4096", "200 Type set", kPasv};
        const QStringList sizeKnownShown = kLoginShown + kFileTypeShown +
            QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=4096.", "> TYPE I", "> PASV",
                        "* Requesting passive mode...", "data 127.0.0.1:1025", "> RETR /f.bin", "* Starting transfer..."};
        // Once the header is out, the 226 adds no action and the state stays at transferring.
        QTest::newRow("file of known size") << File() << sizeKnown + QStringList{"data", "150 Opening", "226 Done"}
                                            << sizeKnownShown + QStringList{"header"} << fsTransferring << qint64(4096);
        // The transfer reply may come before the data connection. The header then waits for the
        // connection and appears once, as in the row above.
        QTest::newRow("transfer reply before the data connection")
            << File() << sizeKnown + QStringList{"150 Opening", "data"} << sizeKnownShown + QStringList{"header"} << fsTransferring
            << qint64(4096);
        // Both replies arrive in one read. The reader splits them, and the result matches the rows
        // where they come separately.
        QTest::newRow("150 and 226 in one read")
            << File() << sizeKnown + QStringList{"data", "~150 Opening\r\n226 Done\r\n"}
            << sizeKnownShown + QStringList{"header"} << fsTransferring << qint64(4096);
        // "220-" lines continue the greeting, and reads may split even inside the code ("22" then
        // "0-"). USER goes out only after the final "220 " line. The size stays -1 because no SIZE
        // has been answered yet.
        QTest::newRow("multi-line greeting in several reads")
            << File() << QStringList{"~220-Welcome\r\n22", "~0-Second line\r\n220 Rea", "~dy\r\n"}
            << QStringList{"> USER anonymous", "* Logging on..."} << fsUserSent << qint64(-1);
        // A 230 straight after USER skips PASS and goes on to TYPE I.
        QTest::newRow("230 to USER: no password")
            << With(File(), [](auto& p) { p.userName = "bob"; }) << QStringList{"220 Hi", "230 Welcome"}
            << QStringList{"> USER bob", "* Logging on..."} + kFileTypeShown << fsCwdOrBinarySent << qint64(-1);
        // The same shortcut for a folder leads to CWD instead of TYPE.
        QTest::newRow("230 to USER, folder")
            << Folder() << QStringList{"220 Hi", "230 Welcome"}
            << QStringList{"> USER anonymous", "* Logging on...", "> CWD /pub/", "* Changing directory..."} << fsCwdOrBinarySent
            << qint64(0);
        // For a folder, TYPE A follows the CWD and LIST follows PASV. There is no SIZE step, and
        // the size stays 0.
        QTest::newRow("folder") << Folder()
                                << kLogin + QStringList{"250 CWD ok", "200 Type set", kPasv, "150 Here it comes", "data"}
                                << kLoginShown + QStringList{"> CWD /pub/", "* Changing directory...", "> TYPE A",
                                                             "* Setting ASCII mode...", "> PASV", "* Requesting passive mode...",
                                                             "data 127.0.0.1:1025", "> LIST", "* Starting transfer...", "header"}
                                << fsTransferring << qint64(0);
        // A byte count in the 150 text leaves a folder's size at 0. Compare the file row "size
        // from the transfer reply", where such a count is taken.
        QTest::newRow("folder, bytes in the reply do not make a size")
            << Folder() << kLogin + QStringList{"250 ok", "200 ok", kPasv, "150 Opening (1234 bytes).", "data"}
            << kLoginShown + QStringList{"> CWD /pub/", "* Changing directory...", "> TYPE A", "* Setting ASCII mode...",
                                         "> PASV", "* Requesting passive mode...", "data 127.0.0.1:1025", "> LIST",
                                         "* Starting transfer...", "header"}
            << fsTransferring << qint64(0);
        QTest::newRow("active mode")
            << With(File(), [](auto& p) { p.passive = false; })
            << QStringList{"220 Hi", "listen", "331 Pw", "230 Ok", "200 Type set", "213 4096", "200 Type set",
                           "200 PORT command successful", "150 Opening", "data"}
            << QStringList{"> USER anonymous", "* Logging on...", "listen", "> PASS ****", "* Sending password..."} +
                   kFileTypeShown +
                   QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=4096.", "> TYPE I",
                               "> PORT 127,0,0,1,4,1", "* Setting port...", "> RETR /f.bin", "* Starting transfer...",
                               "header"}
            << fsTransferring << qint64(4096);
        // Over IPv6: EPSV and EPRT.
        QTest::newRow("extended passive mode")
            << With(File(), [](auto& p) { p.extended = true; })
            << kLogin + QStringList{"200 Type set", "213 4096", "200 Type set",
                                    "229 Entering Extended Passive Mode (|||6446|)", "data", "150 Opening"}
            << kLoginShown + kFileTypeShown +
                   QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=4096.", "> TYPE I", "> EPSV",
                               "* Requesting passive mode...", "data (control):6446", "> RETR /f.bin",
                               "* Starting transfer...", "header"}
            << fsTransferring << qint64(4096);
        // With the extended flag, a 227-style reply does not parse as an EPSV answer. The status
        // quotes only the part from the parenthesis on, and the dialogue ends in passive-mode
        // failure with RETR never sent.
        QTest::newRow("extended passive mode, a PASV reply is no answer")
            << With(File(), [](auto& p) { p.extended = true; })
            << kLogin + QStringList{"200 Type set", "213 4096", "200 Type set", kPasv}
            << kLoginShown + kFileTypeShown +
                   QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=4096.", "> TYPE I", "> EPSV",
                               "* Requesting passive mode...",
                               "* The extended passive mode reply has no valid port: \"(127,0,0,1,4,1).\".",
                               "end 4: Passive mode failed."}
            << fsFileDataSent << qint64(4096);
        // The listener opens on ::1, which EPRT carries with address family 2, the IPv6 family in
        // the standard EPRT form.
        QTest::newRow("extended active mode")
            << With(File(), [](auto& p) {
                   p.passive = false;
                   p.extended = true;
               })
            << QStringList{"220 Hi", "listen6", "331 Pw", "230 Ok", "200 Type set", "213 4096", "200 Type set",
                           "200 EPRT command successful", "150 Opening", "data"}
            << QStringList{"> USER anonymous", "* Logging on...", "listen", "> PASS ****", "* Sending password..."} +
                   kFileTypeShown +
                   QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=4096.", "> TYPE I",
                               "> EPRT |2|::1|1025|", "* Setting port...", "> RETR /f.bin", "* Starting transfer...",
                               "header"}
            << fsTransferring << qint64(4096);
        QTest::newRow("active mode, an IPv6 local address cannot go in PORT")
            << With(File(), [](auto& p) { p.passive = false; })
            << QStringList{"220 Hi", "listen6", "331 Pw", "230 Ok", "200 Type set", "213 4096", "200 Type set"}
            << QStringList{"> USER anonymous", "* Logging on...", "listen", "> PASS ****", "* Sending password..."} +
                   kFileTypeShown +
                   QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=4096.", "> TYPE I",
                               "end 4: Cannot create data socket."}
            << fsTypeSent << qint64(4096);
        // SIZE is refused here, so the size is taken from a listing: TYPE A, PASV, then LIST with
        // the file's path.
        const QStringList probeStart = kLogin + QStringList{"200 Type set", "500 Command \"SIZE\" not understood.",
                                                            "200 Type set", kPasv, "data", "150 Opening"};
        // TYPE A shows no status line, and no header appears, because the probe's listing is not
        // the download.
        const QStringList probeStartShown = kLoginShown + kFileTypeShown +
            QStringList{"> SIZE /f.bin", "* Getting file length...", "> TYPE A", "> PASV", "* Requesting passive mode...",
                        "data 127.0.0.1:1025", "> LIST /f.bin", "* Starting transfer..."};
        // A Unix-style listing line whose size field 2000 and name f.bin match the requested path.
        const QString probe = "probe:-rw-r--r--   1 ann ann   2000 Dec 13 02:15 f.bin\r\n";
        // Once the size is known, the dialogue switches back to binary and asks for a new passive
        // port before RETR.
        const QStringList fetchShown{"> TYPE I", "> PASV", "* Requesting passive mode...", "data 127.0.0.1:1025",
                                     "> RETR /f.bin", "* Starting transfer...", "header"};
        // The replies and the connection that drive that second, real transfer.
        const QStringList fetch{"200 Type set", kPasv, "150 Opening", "data"};
        // The listing closes before the 226. "timer" and the length come only once both are in,
        // and then the fetch starts.
        QTest::newRow("no SIZE: probe, close, then final reply")
            << File() << probeStart + QStringList{probe, "226 Done"} + fetch
            << probeStartShown + QStringList{"timer", "* Length=2000."} + fetchShown << fsTransferring << qint64(2000);
        // The same result when the 226 comes before the close: the order of the two does not
        // matter.
        QTest::newRow("no SIZE: final reply, then close")
            << File() << probeStart + QStringList{"226 Done", probe} + fetch
            << probeStartShown + QStringList{"timer", "* Length=2000."} + fetchShown << fsTransferring << qint64(2000);
        // The 150 is dropped from probeStart, so the listing closes before the transfer reply and
        // the 150 arrives after it. The output is unchanged.
        QTest::newRow("no SIZE: close before the transfer reply")
            << File() << probeStart.mid(0, probeStart.size() - 1) + QStringList{probe, "150 Opening", "226 Done"} + fetch
            << probeStartShown + QStringList{"timer", "* Length=2000."} + fetchShown << fsTransferring << qint64(2000);
        // The server connects for the probe before acknowledging PORT. A 125 counts as the
        // transfer starting. No header is shown, because the rows stop before the RETR data
        // arrives.
        QTest::newRow("no SIZE, active: the probe's connection comes before the reply to PORT")
            << With(File(), [](auto& p) { p.passive = false; })
            << QStringList{"220 Hi", "listen", "331 Pw", "230 Ok", "200 Type set", "500 No SIZE", "200 Type set",
                           "data", "200 PORT command successful", "125 Transfer starting", probe, "226 Done",
                           "200 Type set", "200 PORT command successful", "150 Opening"}
            << QStringList{"> USER anonymous", "* Logging on...", "listen", "> PASS ****", "* Sending password..."} +
                   kFileTypeShown +
                   QStringList{"> SIZE /f.bin", "* Getting file length...", "> TYPE A", "> PORT 127,0,0,1,4,1",
                               "* Setting port...", "> LIST /f.bin", "* Starting transfer...", "timer",
                               "* Length=2000.", "> TYPE I", "> PORT 127,0,0,1,4,1", "* Setting port...",
                               "> RETR /f.bin", "* Starting transfer..."}
            << fsTransferring << qint64(2000);
        // A listing without the file leaves the size at 0, and the fetch still goes ahead. It
        // stops after PASV is sent, because no reply to it is given.
        QTest::newRow("no SIZE, file not in the listing")
            << File() << probeStart + QStringList{"probe:total 0\r\n", "226 Done", "200 ok"}
            << probeStartShown + QStringList{"timer", "> TYPE I", "> PASV", "* Requesting passive mode..."} << fsFileDataSent
            << qint64(0);
        // SIZE says 0, so the byte count in the 150 text becomes the new length, reported before
        // the header.
        QTest::newRow("size from the transfer reply")
            << File() << kLogin + QStringList{"200 ok", "213 0", "200 ok", kPasv,
                                              "150 Opening BINARY mode data connection for f.bin (4096 bytes).", "data"}
            << kLoginShown + kFileTypeShown +
                   QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=0.", "> TYPE I", "> PASV",
                               "* Requesting passive mode...", "data 127.0.0.1:1025", "> RETR /f.bin",
                               "* Starting transfer...", "* Length=4096.", "header"}
            << fsTransferring << qint64(4096);
        // A limit of 1 lets 1024 through, and the dialogue goes on to TYPE I. The failures table
        // shows 2000 exceeding the same limit.
        QTest::newRow("size at the limit")
            << With(File(), [](auto& p) { p.sizeLimit = 1; }) << kLogin + QStringList{"200 ok", "213 1024"}
            << kLoginShown + kFileTypeShown + QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=1024.", "> TYPE I"}
            << fsTypeSent << qint64(1024);
        // A resumed transfer with a known size skips SIZE. After the passive connection it sends
        // REST with the bytes already received (400), and RETR follows the 350. FileSize stays at
        // the 1000 given.
        QTest::newRow("resumption")
            << With(File(), [](auto& p) { p.resuming = true; p.received = 400; p.fileSize = 1000; })
            << kLogin + QStringList{"200 Type set", kPasv, "350 Restarting at 400", "150 Opening", "data"}
            << kLoginShown + kFileTypeShown +
                   QStringList{"> PASV", "* Requesting passive mode...", "data 127.0.0.1:1025", "> REST 400",
                               "* Restarting from 400.", "> RETR /f.bin", "* Starting transfer...", "header"}
            << fsTransferring << qint64(1000);
        // A 227 reply with no address in parentheses ends the dialogue in passive-mode failure.
        QTest::newRow("PASV garbage")
            << File() << kLogin + QStringList{"200 ok", "213 5", "200 ok", "227 Entering Passive Mode"}
            << kLoginShown + kFileTypeShown +
                   QStringList{"> SIZE /f.bin", "* Getting file length...", "* Length=5.", "> TYPE I", "> PASV",
                               "* Requesting passive mode...",
                               "* The passive mode reply names no address: \"227 Entering Passive Mode\".",
                               "end 4: Passive mode failed."}
            << fsFileDataSent << qint64(5);
        // After the greeting is refused, a later greeting and a data connection produce nothing,
        // and the state stays at the greeting.
        QTest::newRow("nothing after the end") << File() << QStringList{"421 Busy", "220 Ready", "data"}
                                               << QStringList{"end 4: FTP server access denied."} << fsGreeting << qint64(-1);
    }
    void dialogue() {
        QFETCH(FtpDialogueParams, params);
        QFETCH(QStringList, events);
        QFETCH(QStringList, shown);
        QFETCH(TFtpState, state);
        QFETCH(qint64, fileSize);
        TFtpDialogue d(params);
        // The whole action list must match, in order, before the final state and size are checked.
        QCOMPARE(Run(d, events), shown);
        QCOMPARE(d.State(), state);
        QCOMPARE(qint64(d.FileSize()), fileSize);
        // In these rows, ReadyFlags() equals 3 exactly when a header was shown.
        QCOMPARE(d.ReadyFlags() == 3, shown.contains("header"));
        // Partial holds only for a resumed transfer that reached the header.
        QCOMPARE(d.Partial(), params.resuming && shown.contains("header"));
        // A row that reached the header must no longer be probing.
        QVERIFY(!d.Probing() || !shown.contains("header"));
    }

    // Each row must end with exactly one Finish action, whose line is given, and leave the
    // dialogue in the given state.
    void failures_data() {
        QTest::addColumn<FtpDialogueParams>("params");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("end");
        QTest::addColumn<TFtpState>("state");
        // The active rows that give no "listen" event leave the dialogue without a listener
        // address.
        const FtpDialogueParams active = With(File(), [](auto& p) { p.passive = false; });
        // This limit lets 10 through but not 2000, as the two limit rows below show.
        const FtpDialogueParams limited = With(File(), [](auto& p) { p.sizeLimit = 1; });
        // Resuming with 7 of 10 bytes held skips SIZE, as in the resumption row above.
        const FtpDialogueParams resume = With(File(), [](auto& p) { p.resuming = true; p.received = 7; p.fileSize = 10; });
        const QStringList known = kLogin + QStringList{"200 ok", "213 10"};
        QTest::newRow("greeting refused") << File() << QStringList{"421 Too many users"} << "end 4: FTP server access denied." << fsGreeting;
        QTest::newRow("USER refused") << File() << QStringList{"220 Hi", "530 Not here"} << "end 4: User access denied." << fsUserSent;
        QTest::newRow("PASS refused") << File() << QStringList{"220 Hi", "331 Pw", "530 Login incorrect."}
                                      << "end 4: Logon failed." << fsPassSent;
        QTest::newRow("CWD refused") << Folder() << kLogin + QStringList{"530 Not for you"}
                                     << "end 4: Change directory failed." << fsCwdOrBinarySent;
        // A 550 ends with result 6, which the test checks against NotFound(). A 530 to CWD gives
        // result 4 instead.
        QTest::newRow("no such folder") << Folder() << kLogin + QStringList{"550 No such directory"}
                                        << "end 6: 550 No such directory" << fsCwdOrBinarySent;
        QTest::newRow("TYPE I refused") << File() << kLogin + QStringList{"504 No binary"} << "end 4: Binary mode failed." << fsCwdOrBinarySent;
        QTest::newRow("TYPE A refused, folder") << Folder() << kLogin + QStringList{"250 ok", "504 No"}
                                                << "end 4: ASCII mode failed." << fsTypeSent;
        // SIZE is refused with 502, the probe's TYPE A is refused, and the dialogue ends in ASCII
        // mode failure.
        QTest::newRow("TYPE A refused, probe") << File() << kLogin + QStringList{"200 ok", "502 No SIZE", "504 No"}
                                               << "end 4: ASCII mode failed." << fsTypeSent;
        QTest::newRow("second TYPE I refused") << File() << known + QStringList{"504 No"} << "end 4: Binary mode failed." << fsTypeSent;
        QTest::newRow("PASV refused") << File() << known + QStringList{"200 ok", "502 No passive"}
                                      << "end 4: Passive mode failed." << fsFileDataSent;
        // A 1xx reply is not a valid answer to PASV and counts as failure.
        QTest::newRow("PASV answered 1xx") << File() << known + QStringList{"200 ok", "150 What?"}
                                           << "end 4: Passive mode failed." << fsFileDataSent;
        QTest::newRow("PASV refused, folder") << Folder() << kLogin + QStringList{"250 ok", "200 ok", "425 No"}
                                              << "end 4: Passive mode failed." << fsListDataOrRestSent;
        // A passive reply naming port 0 is rejected.
        QTest::newRow("PASV port 0") << File() << known + QStringList{"200 ok", "227 (127,0,0,1,0,0)"}
                                     << "end 4: Passive mode failed." << fsFileDataSent;
        QTest::newRow("PORT refused") << active << QStringList{"220 Hi", "listen", "331 Pw", "230 ok", "200 ok", "213 10", "200 ok", "500 No"}
                                      << "end 4: Port setting failed." << fsFileDataSent;
        QTest::newRow("no listener for PORT") << active << known + QStringList{"200 ok"} << "end 4: Cannot create data socket." << fsTypeSent;
        // A failed listener socket ends the dialogue even while the login is under way.
        QTest::newRow("listener failed") << active << QStringList{"220 Hi", "socket failed"}
                                         << "end 4: Cannot create data socket." << fsUserSent;
        QTest::newRow("RETR refused") << File() << known + QStringList{"200 ok", kPasv, "450 Busy"}
                                      << "end 4: Data receive failed." << fsTransferSent;
        QTest::newRow("no such file") << File() << known + QStringList{"200 ok", kPasv, "550 No such file"}
                                      << "end 6: 550 No such file" << fsTransferSent;
        // The probe's LIST gets the 550 that makes this result 6.
        QTest::newRow("no such file, told by the probe's listing")
            << File() << kLogin + QStringList{"200 ok", "550 No such file", "200 ok", kPasv, "550 No such file"}
            << "end 6: 550 No such file" << fsTransferSent;
        QTest::newRow("LIST refused") << Folder() << kLogin + QStringList{"250 ok", "200 ok", kPasv, "450 Busy"}
                                      << "end 4: Data receive failed." << fsTransferSent;
        QTest::newRow("data connection failed") << File() << known + QStringList{"200 ok", kPasv, "data failed"}
                                                << "end 4: Data receive failed." << fsTransferSent;
        // REST refused gives result 1 with its own text. The state stays at fsListDataOrRestSent.
        QTest::newRow("REST refused") << resume << kLogin + QStringList{"200 ok", kPasv, "502 No REST"}
                                      << "end 1: Reget is not supported." << fsListDataOrRestSent;
        // The limit is exceeded at SIZE. The dialogue ends as completed with result 5, before any
        // data connection.
        QTest::newRow("SIZE above the limit") << limited << kLogin + QStringList{"200 ok", "213 2000"}
                                              << "end 5 completed: File size limit exceed." << fsSizeSent;
        // The same limit is caught from the byte count in the 150, once transferring.
        QTest::newRow("transfer reply above the limit")
            << limited << kLogin + QStringList{"200 ok", "213 0", "200 ok", kPasv, "150 Opening f.bin (2000 bytes)"}
            << "end 5 completed: File size limit exceed." << fsTransferring;
    }
    // Each failure must end the dialogue exactly once, as its last action. NotFound() is true only
    // for result 6.
    void failures() {
        QFETCH(FtpDialogueParams, params);
        QFETCH(QStringList, events);
        QFETCH(QString, end);
        QFETCH(TFtpState, state);
        TFtpDialogue d(params);
        // Run returns every action, so the end line is checked as the last one and counted as the
        // only one.
        const QStringList shown = Run(d, events);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last(), end);
        QCOMPARE(shown.filter(QRegularExpression("^end ")).size(), 1);
        QCOMPARE(d.State(), state);
        QVERIFY(d.Finished());
        QCOMPARE(d.NotFound(), end.startsWith("end 6:"));
        // A size over the limit ends before any data connection.
        if (end.contains("exceed") && state == fsSizeSent) QVERIFY(shown.filter("data ").isEmpty());
        // Nothing follows the end.
        QCOMPARE(Run(d, {"226 Done", "data", "probe:x"}), QStringList());
    }

    // The password goes out as given, or the default when empty. The log shows it masked either
    // way.
    void passwordIsSentButNotShown_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("given") << "s3cret" << QByteArray("PASS s3cret\r\n");
        QTest::newRow("default") << "" << QByteArray("PASS quarrow@example.org\r\n");
    }
    void passwordIsSentButNotShown() {
        QFETCH(QString, password);
        QFETCH(QByteArray, sent);
        TFtpDialogue d(With(File(), [&](auto& p) { p.userName = "bob"; p.password = password.toStdString(); }));
        // Reply is fed FtpReply values directly here, without the reader.
        d.Reply({220, 2, "220 Hi\r\n"});
        const FtpActions a = d.Reply({331, 3, "331 Password\r\n"});
        // Exactly two actions: the PASS command and its status.
        QCOMPARE(a.size(), size_t(2));
        QCOMPARE(a[0].kind, FtpAction::Send);
        // The sent text carries the real password, while the log text is always "PASS ****".
        QCOMPARE(QByteArray::fromStdString(a[0].text), sent);
        QCOMPARE(QByteArray::fromStdString(a[0].logText), QByteArray("PASS ****\r\n"));
        QCOMPARE(kFtpDefaultPassword.size(), size_t(19));
    }

    // Among the values tried, only proxyType 3 turns the name into user@host, adding ":port" when
    // the port is not 21. An empty user becomes "anonymous" first.
    void loginName_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("proxyType");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("login");
        QTest::newRow("plain") << "bob" << 0 << 2121 << "bob";
        QTest::newRow("anonymous") << "" << 0 << 21 << "anonymous";
        QTest::newRow("user@site with port") << "bob" << 3 << 2121 << "bob@ftp.example.com:2121";
        QTest::newRow("user@site, port 21") << "bob" << 3 << 21 << "bob@ftp.example.com";
        QTest::newRow("user@site anonymous") << "" << 3 << 21 << "anonymous@ftp.example.com";
        QTest::newRow("HTTP proxy") << "bob" << 1 << 2121 << "bob";
        QTest::newRow("SOCKS4 proxy") << "bob" << 2 << 2121 << "bob";
    }
    void loginName() {
        QFETCH(QString, user);
        QFETCH(int, proxyType);
        QFETCH(int, port);
        QFETCH(QString, login);
        const FtpDialogueParams p = With(File(), [&](auto& x) {
            x.userName = user.toStdString();
            x.proxyType = proxyType;
            x.port = port;
        });
        // FtpLoginName must agree with what the dialogue actually sends after the greeting.
        QCOMPARE(QString::fromStdString(FtpLoginName(p)), login);
        TFtpDialogue d(p);
        QCOMPARE(Run(d, {"220 Hi"}).first(), "> USER " + login);
    }

    // Masking depends only on the command word, in any case, and always logs "PASS ****" with CR
    // LF. A path that happens to read PASS is left alone.
    void commandLogText_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("logged");
        QTest::newRow("PASS") << "PASS secret\r\n" << "PASS ****\r\n";
        QTest::newRow("lower case pass") << "pass secret\r\n" << "PASS ****\r\n";
        QTest::newRow("empty PASS") << "PASS\r\n" << "PASS ****\r\n";
        QTest::newRow("PASV") << "PASV\r\n" << "PASV\r\n";
        QTest::newRow("USER") << "USER bob\r\n" << "USER bob\r\n";
        QTest::newRow("a path with PASS") << "RETR PASS\r\n" << "RETR PASS\r\n";
    }
    void commandLogText() {
        QFETCH(QString, command);
        QFETCH(QString, logged);
        QCOMPARE(QString::fromStdString(FtpCommandLogText(command.toStdString())), logged);
    }

    // Of the types tried, only 3 says "Proxy server connected"; 0 and 2 name the host.
    void connectedText() {
        QCOMPARE(QString::fromStdString(FtpConnectedText(0, "h", "ftp://h/a")), "Host h connected. Waiting for ftp://h/a.");
        QCOMPARE(QString::fromStdString(FtpConnectedText(2, "h", "ftp://h/a")), "Host h connected. Waiting for ftp://h/a.");
        QCOMPARE(QString::fromStdString(FtpConnectedText(3, "h", "ftp://h/a")),
                 "Proxy server connected. Waiting for ftp://h/a.");
    }
};

// The tests run without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFtpDialogue)
#include "test_ftp_dialogue.moc"
