#pragma once
// The web-archive options of get and start (--warc-file, --warc-max-size,
// --warc-cdx), as wget names them.
#include "cli/cli_options.h"
#include "engine/queue/run_archives.h"

#include <optional>

namespace quarrow::cli {

// Reads the options into choice (left empty without --warc-file). Returns 0,
// or 2 after a usage error on standard error.
int archiveChoice(const CliArgs& args, std::optional<TArchiveChoice>& choice);

// "1G", "500M", "100k", "4096": a size in bytes; false when it is none.
bool parseByteSize(const std::string& text, int64_t& bytes);

}  // namespace quarrow::cli
