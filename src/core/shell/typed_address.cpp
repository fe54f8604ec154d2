#include "shell/typed_address.h"

#include "platform/ascii_case.h"
#include "projects/project.h"

namespace quarrow {

std::string CompleteTypedAddress(const std::string& text) {
    std::string out;
    bool inQuery = false;
    for (char c : text) {
        if (c == '?') inQuery = true;
        if (c == '\r' || c == '\n') continue;
        out += (!inQuery && c == '\\') ? '/' : c;
    }
    if (!StartsWithNoCase(out, "http://") && !StartsWithNoCase(out, "file://") && !StartsWithNoCase(out, "ftp://"))
        out = "http://" + out;
    return out;
}

std::unique_ptr<TDClass> ProjectForAddress(const std::string& address, int iid, int level) {
    auto project = std::make_unique<TDClass>();
    if (DefaultTemplate) project->Assign(*DefaultTemplate);
    else project->ResetToDefaults();
    project->Caption = address;
    project->URL = address;
    project->ProgressText.clear();
    project->IID = iid;
    if (level >= 0) project->Lev = level;
    return project;
}

}  // namespace quarrow
