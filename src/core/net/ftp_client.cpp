// The ftp side of THTTPClient: the FTP dialogue on the control connection.
// Until the dialogue is written an ftp transfer ends as a failed dialogue.
#include "net/http_client.h"

namespace quarrow {

void THTTPClient::FtpConnected(int error) {
    (void)error;
    KillTimer();
    SetPhase(phTransfer);
    CloseSockets();
    Busy = false;
    Status("FTP is not available.", skDone);
    Finish(drFailed);
}

void THTTPClient::FtpReadable() { FtpConnected(0); }

}  // namespace quarrow
