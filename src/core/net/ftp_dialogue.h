#pragma once
// The FTP command dialogue of one control connection as a state machine,
// without sockets. The client feeds it every complete reply and every event of
// the data connection; it answers with the actions to take, in order (send a
// command, raise a status line, open a data connection, make the header, end
// the transfer). TFtpDialogue::State() (the client's FtpState) names the
// reply the dialogue waits for; see TFtpState.
//
// A file whose size SIZE cannot tell is listed first ("LIST " + path, the size
// probe); when both the listing has been collected (ProbeClosed) and the final
// reply to that LIST has arrived, in either order, the dialogue goes on with
// TYPE I and fetches the file with its size known.
#include "net/ftp_reply.h"
#include "net/net_types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// Which reply the dialogue waits for, and what it sends when it comes.
enum TFtpState {
    fsGreeting,         // the server's greeting -> USER (active mode: open the listener too)
    fsUserSent,         // reply to USER -> PASS, or as after PASS when no password is needed
    fsPassSent,         // reply to PASS -> CWD (folder) or TYPE I (file)
    fsCwdOrBinarySent,  // reply to CWD or TYPE I -> TYPE A (folder) or SIZE (file)
    fsSizeSent,         // reply to SIZE -> TYPE A (size unknown: the probe) or TYPE I;
                        // also the final reply to the probe's LIST -> TYPE I
    fsTypeSent,         // reply to TYPE -> PASV or PORT (EPSV or EPRT over IPv6)
    fsFileDataSent,     // reply to PASV or PORT for a file of known size -> REST (resuming) or RETR
    fsListDataOrRestSent,  // reply to PASV or PORT for a folder or the probe -> LIST; or reply to REST -> RETR
    fsTransferSent,     // reply to RETR or LIST -> the transfer has begun
    fsTransferring,     // nothing expected: later replies are ignored, but the probe's final one
};

// The state's name, for the log.
const char* FtpStateName(TFtpState state);

// What one control connection's dialogue starts from (the client's request fields).
struct FtpDialogueParams {
    std::string host;
    int port = 21;
    std::string path;           // for CWD, SIZE, RETR and the probe's LIST
    bool isFolder = false;
    std::string userName;       // empty: "anonymous"
    std::string password;       // empty: kFtpDefaultPassword
    int proxyType = 0;          // 3: log in as user@host[:port] at the proxy
    bool passive = false;
    bool extended = false;      // the server is reached over IPv6: EPSV and EPRT instead of PASV and PORT
    bool resuming = false;      // continue with REST at `received`
    int64_t received = 0;
    int64_t fileSize = -1;      // -1 not known, 0 for a folder; a resumption passes the size learnt before
    int sizeLimit = 0;          // kilobytes; 0 for no limit
    bool kept = false;          // the session is kept from an earlier transfer: logged in, and a TYPE
                                // already in force is not sent again
    char type = 0;              // with kept: the TYPE in force ('A' or 'I'); 0 when none was set
};

// The password sent when none is given: an address of e-mail form, 19 characters.
inline constexpr std::string_view kFtpDefaultPassword = "quarrow@example.org";

struct FtpAction {
    enum Kind {
        Status,        // raise text with statusKind
        Send,          // send text on the control connection; raise logText as detail lines
        OpenListener,  // active mode: open the listening data socket, then ListenerOpened() or DataSocketFailed()
        ConnectData,   // passive mode: connect a new data socket to address:port, without waiting
        MakeHeader,    // both ready bits are set: MakeFtpHeader, OnHeader, read what waits on the data socket
        RestartTimer,  // start the time-out timer again
        Finish,        // Busy false, timer killed, sockets closed, Completed = completed, text (kind 2), OnDone(result)
    };
    Kind kind = Status;
    std::string text;
    std::string logText;
    int statusKind = skConnect;
    FtpDataAddress data;
    int result = drComplete;
    bool completed = false;
};
using FtpActions = std::vector<FtpAction>;

// The login name: the user name ("anonymous" when empty); with proxy type 3
// followed by "@" + host, and ":" + port when the port is not 21.
std::string FtpLoginName(const FtpDialogueParams& p);
// The line a command is logged as: the command itself, but "PASS ****\r\n" for PASS.
std::string FtpCommandLogText(std::string_view command);
// The status line raised when the control connection is up (or the SOCKS4 proxy granted it).
std::string FtpConnectedText(int proxyType, const std::string& host, const std::string& url);

class TFtpDialogue {
public:
    explicit TFtpDialogue(FtpDialogueParams params);

    // A kept session is already logged in: the dialogue begins where PASS
    // left it (active mode: after ListenerOpened).
    FtpActions BeginLoggedIn();
    // One complete reply read on the control connection.
    FtpActions Reply(const FtpReply& reply);
    // Active mode: the listener is open; local address of the control
    // connection and the listening port, for PORT (or EPRT).
    void ListenerOpened(const TNetAddress& localAddress, int port);
    // Creating a data socket, or putting it under notification, failed.
    FtpActions DataSocketFailed();
    // The data connection is ready: connected (passive) or accepted (active).
    FtpActions DataConnected();
    // The data connection failed, or accepting it failed.
    FtpActions DataFailed();
    // The server closed the data connection of the size probe; listing is what it sent.
    FtpActions ProbeClosed(std::string_view listing);

    TFtpState State() const { return m_state; }
    int64_t FileSize() const { return m_fileSize; }
    bool Partial() const { return m_partial; }
    int ReadyFlags() const { return m_ready; }
    // The data connection collects a listing of the file to learn its size.
    bool Probing() const { return m_probing; }
    // A Finish action has been given; nothing follows it.
    bool Finished() const { return m_finished; }
    // The dialogue ended because the server has no such file or folder (550).
    bool NotFound() const { return m_notFound; }
    const FtpDialogueParams& Params() const { return m_p; }
    // The TYPE the server accepted last ('A', 'I'; 0 when none).
    char Type() const { return m_type; }
    // After the transfer ended: how many replies the server still owes
    // before the session can serve another transfer (the final reply to RETR
    // or LIST), or -1 when the dialogue stopped in the middle of a command.
    int RepliesOwed() const;

private:
    bool IsFile() const { return !m_p.isFolder; }
    void Send(FtpActions& out, const std::string& command);
    void Say(FtpActions& out, const std::string& text);
    FtpActions Fail(const std::string& text, int result = drFailed, bool completed = false);
    FtpActions NotThere(const FtpReply& reply);
    bool SizeLimitExceeded() const;
    void SetReady(FtpActions& out, int bit);
    void LoggedOn(FtpActions& out);
    void SendType(FtpActions& out);
    void SendTypeCommand(FtpActions& out, char type);
    void SendSize(FtpActions& out);
    bool AskForData(FtpActions& out);
    bool TypeInForce(char type) const { return m_p.kept && m_type == type; }
    void OpenPassiveData(FtpActions& out, const FtpReply& reply, bool* failed);
    void AfterProbe(FtpActions& out);
    // The one place the state changes; logs each change.
    void SetState(TFtpState next);

    FtpDialogueParams m_p;
    TFtpState m_state = fsGreeting;
    int64_t m_fileSize;
    bool m_partial = false;
    int m_ready = 0;
    std::string m_dataCommand;  // active mode: the PORT or EPRT command; empty when none can be made
    bool m_probing = false;
    bool m_probeClosed = false;
    bool m_probeReplied = false;
    bool m_finished = false;
    bool m_notFound = false;
    char m_type = 0;                // the TYPE in force
    char m_typeSent = 0;            // the TYPE whose reply is awaited
    bool m_transferReplied = false; // the final reply to RETR or LIST has come
};

}  // namespace quarrow
