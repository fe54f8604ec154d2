#include "net/ftp_dialogue.h"

#include "net/ftp_listing.h"

#include <QLoggingCategory>

#include <utility>

namespace quarrow {

Q_LOGGING_CATEGORY(lcFtpDialogue, "quarrow.net.ftp", QtInfoMsg)

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits as a size; -1 for none or for more than fit.
int64_t SizeOf(std::string_view digits) {
    if (digits.empty() || digits.size() > 18) return -1;
    int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The run of digits after the first space of a SIZE reply ("213 4096").
std::string_view DigitsAfterFirstSpace(std::string_view text) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) return {};
    size_t end = space + 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
    return text.substr(space + 1, end - space - 1);
}

// The digits right before " bytes)" in a reply that begins a transfer
// ("150 Opening BINARY mode data connection for f.bin (4096 bytes)."); empty when there are none.
std::string_view DigitsBeforeBytes(std::string_view text) {
    const size_t mark = text.find(" bytes)");
    if (mark == std::string_view::npos) return {};
    size_t start = mark;
    while (start > 0 && IsDigit(text[start - 1])) --start;
    return text.substr(start, mark - start);
}

}  // namespace

std::string FtpLoginName(const FtpDialogueParams& p) {
    std::string name = p.userName.empty() ? "anonymous" : p.userName;
    if (p.proxyType == 3) {
        name += "@" + p.host;
        if (p.port != 21) name.append(1, ':').append(std::to_string(p.port));
    }
    return name;
}

std::string FtpCommandLogText(std::string_view command) {
    const bool pass = command.size() >= 4 && (command[0] | 0x20) == 'p' && (command[1] | 0x20) == 'a' &&
                      (command[2] | 0x20) == 's' && (command[3] | 0x20) == 's' &&
                      (command.size() == 4 || command[4] == ' ' || command[4] == '\r');
    return pass ? "PASS ****\r\n" : std::string(command);
}

std::string FtpConnectedText(int proxyType, const std::string& host, const std::string& url) {
    if (proxyType == 3) return "Proxy server connected. Waiting for " + url + ".";
    return "Host " + host + " connected. Waiting for " + url + ".";
}

TFtpDialogue::TFtpDialogue(FtpDialogueParams params)
    : m_p(std::move(params)), m_fileSize(m_p.isFolder ? 0 : m_p.fileSize), m_type(m_p.type) {}

FtpActions TFtpDialogue::BeginLoggedIn() {
    FtpActions out;
    LoggedOn(out);
    return out;
}

int TFtpDialogue::RepliesOwed() const {
    if (m_notFound) return 0;
    if (m_state == fsTransferring && !m_probing) return m_transferReplied ? 0 : 1;
    return -1;
}

void TFtpDialogue::ListenerOpened(const TNetAddress& localAddress, int port) {
    const std::string argument =
        m_p.extended ? FtpEprtArgument(localAddress, port) : FtpPortArgument(localAddress, port);
    m_dataCommand = argument.empty() ? std::string() : (m_p.extended ? "EPRT " : "PORT ") + argument;
}

void TFtpDialogue::Send(FtpActions& out, const std::string& command) {
    FtpAction a;
    a.kind = FtpAction::Send;
    a.text = command + "\r\n";
    a.logText = FtpCommandLogText(a.text);
    out.push_back(std::move(a));
}

void TFtpDialogue::Say(FtpActions& out, const std::string& text) {
    FtpAction a;
    a.kind = FtpAction::Status;
    a.text = text;
    a.statusKind = skConnect;
    out.push_back(std::move(a));
}

FtpActions TFtpDialogue::Fail(const std::string& text, int result, bool completed) {
    m_finished = true;
    FtpAction a;
    a.kind = FtpAction::Finish;
    a.text = text;
    a.statusKind = skDone;
    a.result = result;
    a.completed = completed;
    return {a};
}

// 550 to CWD, RETR or the listing of the file: there is no such file or
// folder. The server's own words are the reason, and nothing is retried.
FtpActions TFtpDialogue::NotThere(const FtpReply& reply) {
    m_notFound = true;
    return Fail(reply.text.substr(0, reply.text.find_first_of("\r\n")), drNotFound);
}

bool TFtpDialogue::SizeLimitExceeded() const {
    return m_p.sizeLimit > 0 && m_fileSize > int64_t(m_p.sizeLimit) * 1024;
}

const char* FtpStateName(TFtpState state) {
    switch (state) {
    case fsGreeting: return "greeting";
    case fsUserSent: return "USER sent";
    case fsPassSent: return "PASS sent";
    case fsCwdOrBinarySent: return "CWD or TYPE I sent";
    case fsSizeSent: return "SIZE sent";
    case fsTypeSent: return "TYPE sent";
    case fsFileDataSent: return "PASV or PORT sent (file)";
    case fsListDataOrRestSent: return "PASV, PORT (listing) or REST sent";
    case fsTransferSent: return "RETR or LIST sent";
    case fsTransferring: return "transferring";
    }
    return "?";
}

void TFtpDialogue::SetState(TFtpState next) {
    if (next == m_state) return;
    qCDebug(lcFtpDialogue) << m_p.host.c_str() << FtpStateName(m_state) << "->" << FtpStateName(next);
    m_state = next;
}

void TFtpDialogue::SetReady(FtpActions& out, int bit) {
    const int before = m_ready;
    m_ready |= bit;
    if (m_ready == 3 && before != 3) out.push_back({FtpAction::MakeHeader, {}, {}, skConnect, {}, drComplete, false});
}

// The login is complete (PASS accepted, or USER accepted without a password,
// or the session is a kept one). A fresh session sends TYPE I before SIZE,
// so SIZE counts bytes as RETR will send them.
void TFtpDialogue::LoggedOn(FtpActions& out) {
    if (m_p.isFolder) {
        Send(out, "CWD " + m_p.path);
        Say(out, "Changing directory...");
        SetState(fsCwdOrBinarySent);
    } else if (!TypeInForce('I')) {
        SendTypeCommand(out, 'I');
        Say(out, "Setting binary connection...");
        SetState(m_fileSize >= 0 ? fsTypeSent : fsCwdOrBinarySent);
    } else if (m_fileSize >= 0) {
        AskForData(out);
    } else {
        SendSize(out);
    }
}

void TFtpDialogue::SendTypeCommand(FtpActions& out, char type) {
    Send(out, std::string("TYPE ") + type);
    m_typeSent = type;
}

void TFtpDialogue::SendSize(FtpActions& out) {
    Send(out, "SIZE " + m_p.path);
    Say(out, "Getting file length...");
    SetState(fsSizeSent);
}

// PASV or PORT (EPSV or EPRT) for the data connection of the listing or the
// file. False, with the end appended, when active mode has no PORT to send.
bool TFtpDialogue::AskForData(FtpActions& out) {
    const bool listing = m_p.isFolder || m_fileSize < 0;
    if (m_p.passive) {
        Send(out, m_p.extended ? "EPSV" : "PASV");
        Say(out, "Requesting passive mode...");
    } else {
        if (m_dataCommand.empty()) {
            const FtpActions end = Fail("Cannot create data socket.");
            out.insert(out.end(), end.begin(), end.end());
            return false;
        }
        Send(out, m_dataCommand);
        Say(out, "Setting port...");
    }
    SetState(listing ? fsListDataOrRestSent : fsFileDataSent);
    return true;
}

// ASCII for listings and for a file whose size is still unknown (the probe lists it), else binary.
// A kept session whose TYPE is already the one needed goes on to the data connection.
void TFtpDialogue::SendType(FtpActions& out) {
    const char type = m_fileSize < 0 || m_p.isFolder ? 'A' : 'I';
    if (TypeInForce(type)) {
        AskForData(out);
        return;
    }
    SendTypeCommand(out, type);
    SetState(fsTypeSent);
}

void TFtpDialogue::OpenPassiveData(FtpActions& out, const FtpReply& reply, bool* failed) {
    FtpAction a;
    std::string error;
    const bool parsed = m_p.extended ? ParseEpsvReply(reply.text, &a.data.port, &error)
                                     : ParsePasvReply(reply.text, &a.data, &error);
    if (!parsed) {
        Say(out, error);
        *failed = true;
        return;
    }
    a.kind = FtpAction::ConnectData;
    out.push_back(std::move(a));
}

// The listing of the probe has been collected and LIST has had its final reply: fetch the file.
void TFtpDialogue::AfterProbe(FtpActions& out) {
    m_probing = false;
    m_probeClosed = false;
    m_probeReplied = false;
    SendType(out);
}

FtpActions TFtpDialogue::Reply(const FtpReply& reply) {
    if (m_finished) return {};
    const int c = reply.replyClass;
    const bool good = c >= 1 && c <= 3;
    const bool listing = m_p.isFolder || m_fileSize < 0;
    FtpActions out;
    switch (m_state) {
    case fsGreeting:
        if (!good) return Fail("FTP server access denied.");
        Send(out, "USER " + FtpLoginName(m_p));
        Say(out, "Logging on...");
        if (!m_p.passive) out.push_back({FtpAction::OpenListener, {}, {}, skConnect, {}, drComplete, false});
        SetState(fsUserSent);
        break;
    case fsUserSent:  // reply to USER
        if (c == 2) {
            LoggedOn(out);
        } else if (c == 1 || c == 3) {
            Send(out, "PASS " + (m_p.password.empty() ? std::string(kFtpDefaultPassword) : m_p.password));
            Say(out, "Sending password...");
            SetState(fsPassSent);
        } else {
            return Fail("User access denied.");
        }
        break;
    case fsPassSent:  // reply to PASS
        if (!good) return Fail("Logon failed.");
        LoggedOn(out);
        break;
    case fsCwdOrBinarySent:  // reply to CWD (folder) or TYPE I (file)
        if (!good && m_p.isFolder && reply.code == 550) return NotThere(reply);
        if (!good) return Fail(m_p.isFolder ? "Change directory failed." : "Binary mode failed.");
        if (m_p.isFolder) {
            if (TypeInForce('A')) {
                AskForData(out);
            } else {
                SendTypeCommand(out, 'A');
                Say(out, "Setting ASCII mode...");
                SetState(fsTypeSent);
            }
        } else {
            m_type = m_typeSent;
            SendSize(out);
        }
        break;
    case fsSizeSent:  // reply to SIZE, or the final reply to the probe's LIST
        if (m_probing) {
            AfterProbe(out);
            break;
        }
        if (good && m_fileSize < 0) {
            const std::string_view digits = DigitsAfterFirstSpace(reply.text);
            Say(out, "Length=" + std::string(digits) + ".");
            m_fileSize = SizeOf(digits);
            if (SizeLimitExceeded()) return Fail("File size limit exceed.", drTooLarge, true);
        }
        SendType(out);  // a failed SIZE leads to TYPE A and the probe
        break;
    case fsTypeSent:  // reply to TYPE
        if (!good) return Fail(listing ? "ASCII mode failed." : "Binary mode failed.");
        m_type = m_typeSent;
        AskForData(out);
        break;
    case fsFileDataSent:  // reply to PASV or PORT, file of known size
    case fsListDataOrRestSent:  // reply to PASV or PORT (folder, probe), or to REST (file of known size)
        if (m_state == fsListDataOrRestSent && !listing) {
            if (!good) return Fail("Reget is not supported.", drClosed);
            m_partial = true;
            Send(out, "RETR " + m_p.path);
            Say(out, "Starting transfer...");
            SetState(fsTransferSent);
            break;
        }
        if (c != 2) return Fail(m_p.passive ? "Passive mode failed." : "Port setting failed.");
        if (m_p.passive) {
            bool failed = false;
            OpenPassiveData(out, reply, &failed);
            if (failed) {
                FtpActions end = Fail("Passive mode failed.");
                out.insert(out.end(), end.begin(), end.end());
                return out;
            }
        }
        if (m_state == fsListDataOrRestSent) {
            m_probing = !m_p.isFolder;
            Send(out, m_p.isFolder ? "LIST" : "LIST " + m_p.path);
            Say(out, "Starting transfer...");
            SetState(fsTransferSent);
        } else if (m_p.resuming) {
            Send(out, "REST " + std::to_string(m_p.received));
            Say(out, "Restarting from " + std::to_string(m_p.received) + ".");
            SetState(fsListDataOrRestSent);
        } else {
            Send(out, "RETR " + m_p.path);
            Say(out, "Starting transfer...");
            SetState(fsTransferSent);
        }
        break;
    case fsTransferSent:  // reply to RETR or LIST
        if (reply.code == 550) return NotThere(reply);
        if (c >= 4) return Fail("Data receive failed.");
        if (c != 1) {
            m_transferReplied = true;  // the end came before (or without) a preliminary reply
            break;
        }
        SetState(fsTransferring);
        if (m_probing) break;  // the listing is only collected; no header for it
        if (!m_p.isFolder && m_fileSize == 0) {
            const std::string_view digits = DigitsBeforeBytes(reply.text);
            if (!digits.empty()) {
                Say(out, "Length=" + std::string(digits) + ".");
                m_fileSize = SizeOf(digits);
                if (SizeLimitExceeded()) return Fail("File size limit exceed.", drTooLarge, true);
            }
        }
        SetReady(out, 1);
        break;
    case fsTransferring:  // nothing expected, except the final reply to the probe's LIST (or to RETR)
        if (m_probing && c >= 2) {
            if (m_probeClosed) AfterProbe(out);
            else m_probeReplied = true;
        } else if (c >= 2) {
            m_transferReplied = true;
        }
        break;
    }
    return out;
}

FtpActions TFtpDialogue::DataSocketFailed() {
    if (m_finished) return {};
    return Fail("Cannot create data socket.");
}

FtpActions TFtpDialogue::DataConnected() {
    FtpActions out;
    // The connection of the size probe is never ready for a header, even when
    // it comes before the reply to PORT (a server may connect at once).
    if (m_finished || m_probing || (IsFile() && m_fileSize < 0)) return out;
    SetReady(out, 2);
    return out;
}

FtpActions TFtpDialogue::DataFailed() {
    if (m_finished) return {};
    return Fail("Data receive failed.");
}

FtpActions TFtpDialogue::ProbeClosed(std::string_view listing) {
    FtpActions out;
    if (m_finished || !m_probing || m_probeClosed) return out;
    m_fileSize = SizeFromListing(listing, m_p.path);
    out.push_back({FtpAction::RestartTimer, {}, {}, skConnect, {}, drComplete, false});
    if (m_fileSize > 0) Say(out, "Length=" + std::to_string(m_fileSize) + ".");
    m_probeClosed = true;
    if (m_state == fsTransferring) {
        if (m_probeReplied) AfterProbe(out);
        else SetState(fsSizeSent);  // the final reply to LIST goes on with the file
    }
    return out;
}

}  // namespace quarrow
