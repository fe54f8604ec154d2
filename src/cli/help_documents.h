#pragma once
// The manual page and the bash completion of quarrow-cli, made at build
// time from the help texts (HelpCommands), so that neither can drift from
// what --help says.
#include <QString>

namespace quarrow::cli {

// quarrow-cli.1 in the man format.
QString ManualPage();

// The bash completion script: commands and options from the help, Project
// names from 'quarrow-cli list --names', keys from 'quarrow-cli show --keys'.
QString CompletionScript();

}  // namespace quarrow::cli
