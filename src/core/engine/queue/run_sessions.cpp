/*
 * Holds the cookie jar of each running Project, keyed by the Project object, and writes it back to
 * the Project's session file. Begin reads the file, keeps its serialised form as Saved, and then
 * merges in the run's extra cookies. write compares the jar against Saved to decide whether to
 * write anything. The Worked and Ended sets record, server by server, how the session fared. Two
 * free helpers lower-case an address, either to test its path for a login page or to take its
 * server.
 */
#include "engine/queue/run_sessions.h"

#include "engine/queue/project_session.h"
#include "engine/urls/url_filter.h"
#include "platform/ascii_case.h"

#include <ctime>

namespace quarrow {

namespace {

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

void TRunSessions::Begin(TDClass& project, const TCookieJar& extra) {
    // A new run first drops any earlier session of the same Project, so Worked and Ended start
    // empty.
    m_sessions.erase(&project);
    TSession session;
    session.IID = project.IID;
    session.Jar = ReadProjectSession(project.IID);
    // Saved is taken before extra is merged, so cookies from the run's cookies file alone make the
    // jar count as changed.
    session.Saved = session.Jar.Serialize(nowSeconds(), true);
    session.Jar.Merge(extra);
    project.HasSession = !session.Jar.Cookies().empty();
    // A Project with no cookies at all gets no entry, so JarOf returns null for it.
    if (project.HasSession) m_sessions.emplace(&project, std::move(session));
}

const TRunSessions::TSession* TRunSessions::find(const TDClass* project) const {
    const auto it = m_sessions.find(project);
    return it == m_sessions.end() ? nullptr : &it->second;
}

TCookieJar* TRunSessions::JarOf(const TDClass* project) {
    const auto it = m_sessions.find(project);
    return it == m_sessions.end() ? nullptr : &it->second.Jar;
}

void TRunSessions::Save(const TDClass& project) {
    const auto it = m_sessions.find(&project);
    if (it != m_sessions.end()) write(it->second);
}

void TRunSessions::SaveAll() {
    for (auto& entry : m_sessions) write(entry.second);
}

// A session file changed meanwhile holds a newer login (the user logged in
// again while the run went on): that one stays.
void TRunSessions::write(TSession& session) {
    const int64_t now = nowSeconds();
    const std::string text = session.Jar.Serialize(now, true);
    // Nothing is written when the jar still matches what was read, or when the file no longer
    // serialises to Saved. Both sides are serialised at the same now.
    if (text == session.Saved || ReadProjectSession(session.IID).Serialize(now, true) != session.Saved) return;
    // Saved moves forward only after a write succeeds, so a failed write is tried again at the
    // next save.
    if (WriteProjectSession(session.IID, session.Jar)) session.Saved = text;
}

void TRunSessions::NoteWorked(const TDClass* project, const std::string& host) {
    const auto it = m_sessions.find(project);
    if (it != m_sessions.end()) it->second.Worked.insert(host);
}

bool TRunSessions::Worked(const TDClass* project, const std::string& host) const {
    const TSession* session = find(project);
    return session && session->Worked.count(host) != 0;
}

bool TRunSessions::NoteEnded(const TDClass* project, const std::string& host) {
    const auto it = m_sessions.find(project);
    // insert().second is true only when host was not in the set yet; that is what gives the
    // first-time answer.
    return it != m_sessions.end() && it->second.Ended.insert(host).second;
}

bool TRunSessions::Ended(const TDClass* project, const std::string& host) const {
    const TSession* session = find(project);
    return session && session->Ended.count(host) != 0;
}

bool IsLoginAddress(const std::string& url) {
    const TUrlParts parts = SplitUrl(ToLowerAscii(url));
    std::string path = parts.Path + parts.File;
    // The query and fragment are cut off, so "?next=login" does not count, while
    // "/account/signin.php" does.
    path = path.substr(0, path.find_first_of("?#"));
    for (const char* word : {"login", "log-in", "signin", "sign-in", "logon"})
        if (path.find(word) != std::string::npos) return true;
    return false;
}

std::string ServerOf(const std::string& url) { return SplitUrl(ToLowerAscii(url)).Host; }

}  // namespace quarrow
