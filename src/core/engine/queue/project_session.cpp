/*
 * Keeps a Project's cookies in one file per identifier under the data directory. Reading gives an
 * empty jar when the file cannot be opened. Writing an empty jar deletes the file; any other jar
 * is written atomically with mode 0600.
 */
#include "engine/queue/project_session.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

namespace quarrow {

namespace {

constexpr const char* kSessionFolder = "sessions";

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

std::string ProjectSessionFile(int iid) {
    // Identifier 7 gives DataDir/sessions/7.txt.
    return JoinPath(JoinPath(DataDir(), kSessionFolder), std::to_string(iid) + ".txt");
}

TCookieJar ReadProjectSession(int iid) {
    TCookieJar jar;
    std::ifstream in(ProjectSessionFile(iid), std::ios::binary);
    if (!in) return jar;
    std::ostringstream text;
    text << in.rdbuf();
    jar.Parse(text.str());
    return jar;
}

bool WriteProjectSession(int iid, const TCookieJar& jar) {
    const std::string file = ProjectSessionFile(iid);
    // A file that is already missing counts as success.
    if (jar.Cookies().empty()) return ::unlink(file.c_str()) == 0 || errno == ENOENT;
    const std::string folder = JoinPath(DataDir(), kSessionFolder);
    ::mkdir(folder.c_str(), 0700);
    return WriteFileAtomically(file, jar.Serialize(nowSeconds(), true), 0600);
}

bool HasProjectSession(int iid) {
    const TCookieJar jar = ReadProjectSession(iid);
    const int64_t now = nowSeconds();
    // An Expires of 0 is taken as a session cookie and counts as alive.
    for (const TCookie& c : jar.Cookies())
        if (c.Expires == 0 || c.Expires > now) return true;
    return false;
}

}  // namespace quarrow
