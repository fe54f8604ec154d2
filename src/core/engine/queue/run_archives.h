#pragma once
// The web archives of the Projects that run in one engine: a writer per
// Project whose settings (or the command line) ask for one, from the start
// of its run, or its resumption from a queue file, to its end.
#include "archive/warc_writer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarrow {

class TDClass;

// Where and how a run archives, when the Project's own settings do not say
// (the command line's --warc-file).
struct TArchiveChoice {
    std::string Stem;                     // absolute
    int64_t MaxSize = int64_t(1) << 30;   // bytes
    bool Cdx = false;
};

class TRunArchives {
public:
    // Log lines (opening, a torn record cut off, a full disk).
    std::function<void(const std::string& text)> OnMessage;

    // Opens the Project's archive when it writes one (or when choice says
    // where, for every Project); a run that has one keeps it.
    void Begin(TDClass& project, const std::optional<TArchiveChoice>& choice);
    // The writer of the Project's run, or null.
    TWarcWriter* Of(const TDClass* project) const;
    // Closes the Project's archive (all of them when null).
    void End(const TDClass* project);
    // Passes on what the writers found wrong meanwhile.
    void ReportProblems(const TDClass* project);

private:
    void Say(const std::vector<std::string>& lines);

    std::map<const TDClass*, std::unique_ptr<TWarcWriter>> m_writers;
};

// Where the Project's archive goes: its stem made absolute against the
// download directory of its folder.
std::string ArchiveStem(const TDClass& project);

}  // namespace quarrow
