#pragma once
// The commands of quarrow-cli. Each returns the process exit status.
#include "cli/cli_options.h"

namespace quarrow::cli {

int RunList(const CliArgs& args);
int RunServe(const CliArgs& args);
int RunSchedule(const CliArgs& args);
int RunGet(const CliArgs& args);
int RunStart(const CliArgs& args);
int RunResume(const CliArgs& args);
int RunSearch(const CliArgs& args);
int RunIndex(const CliArgs& args);

}  // namespace quarrow::cli
