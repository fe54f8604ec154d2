#pragma once
// Names shared by the network clients: the result codes a transfer ends
// with and the kinds of status line it reports. Host addresses are
// TNetAddress (net_address.h).
#include <cstdint>

namespace quarrow {

// The result a transfer ends with (the owner acts on the number).
enum TDoneResult : int {
    drComplete = 0,  // the reply ended normally
    drClosed = 1,    // the server closed the connection, or a resumed reply was refused
    drTimeOut = 2,   // a time-out ended the transfer
    drAborted = 3,   // the owner called Abort
    drFailed = 4,    // lookup, connection or dialogue failed
    drTooLarge = 5,  // the size limit was exceeded
    drNotFound = 6,  // the server says the file is not there (FTP 550); EndReason holds its reply
};

// What a status line is about; the message log passes or drops each kind.
// Why a connection could not be made (with drFailed): the download engine
// retries what may pass later and gives up at once on what will not.
enum TConnectFailure : int {
    cfNone = 0,     // no connection failure (or another kind of failure)
    cfLookup = 1,   // the host name does not resolve
    cfRefused = 2,  // the host refused the connection
    cfCertificate = 3,  // the server's certificate failed verification
    cfProxyFamily = 4,  // the SOCKS4 proxy cannot reach the host: it has only IPv6 addresses
};

enum TStatusKind : int {
    skConnect = 0,   // look-ups, connections, dialogue steps
    skProgress = 1,  // transfer progress
    skDone = 2,      // end of a transfer, with its reason
    skDetail = 3,    // request and reply text, one line per event
};

// The protocol of a client's address.
enum TProtocol : int {
    prHttp = 0,
    prFtp = 1,
    prFile = 2,
};

}  // namespace quarrow
