#include "cli/cli_options.h"

#include <algorithm>

namespace quarrow::cli {

bool CliArgs::has(const std::string& name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

std::string CliArgs::value(const std::string& name, const std::string& fallback) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return it->second;
    return fallback;
}

bool ParseCliArgs(const std::vector<std::string>& argv, const std::vector<std::string>& valued, CliArgs& out,
                  std::string& error) {
    bool onlyPositional = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (!onlyPositional && a == "--") {
            onlyPositional = true;
            continue;
        }
        if (!onlyPositional && a.size() > 1 && a[0] == '-') {
            std::string name = a, val;
            const size_t eq = a.find('=');
            const bool inlineValue = a.rfind("--", 0) == 0 && eq != std::string::npos;
            if (inlineValue) {
                name = a.substr(0, eq);
                val = a.substr(eq + 1);
            }
            const bool takesValue = name == "--home" ||
                                    std::find(valued.begin(), valued.end(), name) != valued.end();
            if (takesValue && !inlineValue) {
                if (i + 1 >= argv.size()) {
                    error = "option " + name + " needs a value";
                    return false;
                }
                val = argv[++i];
            } else if (!takesValue && inlineValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            out.options.emplace_back(name, val);
            continue;
        }
        if (out.command.empty()) out.command = a;
        else out.positional.push_back(a);
    }
    return true;
}

}  // namespace quarrow::cli
