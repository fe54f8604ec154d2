/*
 * Compares addresses by protocol, port and host, and picks a request's login: the item's own
 * URLPsw first, then the Project's User and Psw, but only on the Project's start server.
 */
#include "engine/queue/logins.h"

#include "net/client_address.h"
#include "platform/ascii_case.h"
#include "projects/project.h"

namespace quarrow {

bool SameServer(const std::string& a, const std::string& b) {
    TClientAddress x;
    TClientAddress y;
    ParseClientAddress(a, x);
    ParseClientAddress(b, y);
    auto host = [](const std::string& text) {
        const std::size_t at = text.rfind('@');
        return at == std::string::npos ? text : text.substr(at + 1);
    };
    return x.Protocol == y.Protocol && x.Port == y.Port && EqualsNoCase(host(x.Host), host(y.Host));
}

void ChooseLogin(const TGetRec& item, std::string& user, std::string& password) {
    user.clear();
    password.clear();
    if (!item.URLPsw.empty()) {
        // The split is at the first colon. Example: "ann:p:w" gives user "ann" and password "p:w";
        // "ann" alone gives an empty password.
        const std::size_t colon = item.URLPsw.find(':');
        user = item.URLPsw.substr(0, colon);
        if (colon != std::string::npos) password = item.URLPsw.substr(colon + 1);
        return;
    }
    const TDClass* project = item.Project;
    if (project && !project->User.empty() && SameServer(item.URL, project->URL)) {
        user = project->User;
        password = project->Psw;
    }
}

}  // namespace quarrow
