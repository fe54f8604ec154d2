#pragma once
// The wget-style options of "quarrow-cli get" (cli_options.cpp lists them):
// read and checked before anything is loaded, then written into the new
// Project's fields, so that "start" repeats the same copy.
#include "cli/cli_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarrow {
class TDClass;
}

namespace quarrow::cli {

struct ProjectChoices {
    // -A/-R: suffixes that are extensions (lower case, no dot) go to the
    // file-type categories, other entries become file-name keywords.
    std::vector<std::string> acceptExts, acceptNames, rejectExts, rejectNames;
    std::vector<std::string> includeDirs, excludeDirs;  // directory keywords
    bool noParent = false;
    std::vector<std::string> domains, excludeDomains;  // lower-case domain names
    int64_t maxSizeKB = -1;  // -1: not given
    int64_t quotaKB = -1;    // -1: not given; 0: no quota
    int maxFiles = -1;
    int fmGroup = -1;  // -N 0, --no-clobber 2
    bool hasUser = false;
    std::string user, password;
    bool hasUserAgent = false;
    std::string userAgent;
    std::vector<std::string> headers;
    std::vector<std::string> trustedHosts;
    int robots = -1;  // -1 not given, 0 off, 1 on
};

// Reads the options (and, for --ask-password, the password); 0, or 2 after
// a message on standard error that names the option.
int ReadProjectChoices(const CliArgs& args, ProjectChoices& out);

// Writes the choices into project, whose URL and server filter (RSrvsBx,
// from --span) are set already.
void ApplyProjectChoices(const ProjectChoices& choices, TDClass& project);

// "500", "500k", "50m", "2g" (k = 1024, letter case aside; a fraction like
// "1.5m" is taken) in bytes; false for anything else.
bool ParseByteCount(const std::string& text, int64_t& bytes);

}  // namespace quarrow::cli
