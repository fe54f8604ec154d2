#pragma once
// The login sessions of the Projects the engine runs. A Project's session
// (project_session.h) is read into a jar as its run begins; its requests send
// the jar's cookies and their replies' cookies go into it, and the jar goes
// back into the session file when the run ends, so a session a server renews
// stays the Project's. The engine also notes, per server, whether the session
// worked there in this run and whether it seems to have ended there.
#include "net/cookie_jar.h"
#include "projects/project.h"

#include <map>
#include <set>
#include <string>

namespace quarrow {

class TRunSessions {
public:
    // Reads the Project's session, adds the cookies of extra (a cookies file
    // given for the whole run) and sets HasSession: whether there is one.
    void Begin(TDClass& project, const TCookieJar& extra);
    // The jar of the Project's running session; null without one.
    TCookieJar* JarOf(const TDClass* project);
    // Writes the jar into the session file when it changed since it was read.
    void Save(const TDClass& project);
    // The same for every session (the engine goes away).
    void SaveAll();

    // A page of host (with its port) was served in the session.
    void NoteWorked(const TDClass* project, const std::string& host);
    bool Worked(const TDClass* project, const std::string& host) const;
    // The session ended on host; true the first time it is said.
    bool NoteEnded(const TDClass* project, const std::string& host);
    bool Ended(const TDClass* project, const std::string& host) const;

private:
    struct TSession {
        int IID = 0;
        TCookieJar Jar;
        std::string Saved;  // the jar as the session file holds it
        std::set<std::string> Worked, Ended;
    };
    const TSession* find(const TDClass* project) const;
    static void write(TSession& session);
    std::map<const TDClass*, TSession> m_sessions;
};

// Whether an address's path names a login page: it holds login, log-in,
// signin, sign-in or logon, in any case.
bool IsLoginAddress(const std::string& url);

// The server of an address in lower case, with any port ("host:8080").
std::string ServerOf(const std::string& url);

}  // namespace quarrow
