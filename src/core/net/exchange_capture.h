#pragma once
// What a web archive keeps of one exchange with a server: the request bytes
// as they were sent and the reply bytes as they arrived (an http reply before
// its chunks are joined or its gzip decoded), or for an ftp file its bytes.
// The client fills these only when its owner asks for them
// (THTTPClient::CaptureExchanges); otherwise it never copies a byte.
#include "net/captured_bytes.h"

#include <ctime>
#include <string>

namespace quarrow {

struct TExchange {
    std::string TargetUri;   // the address asked for
    std::string PeerAddress; // the address the connection went to ("127.0.0.1", "::1")
    std::timespec Started{}; // when the request went out (ftp: when the file's bytes began)
    bool Ftp = false;        // an ftp file: Reply holds the file's bytes, Request nothing
    std::string Request;
    TCapturedBytes Reply;
};

}  // namespace quarrow
