#include "gui/browser/external_tools.h"

#include <QProcess>

namespace quarrow::gui {

std::vector<TExternalTool> OfferedTools(const std::vector<std::string>& lines) {
    std::vector<TExternalTool> tools;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.size() < equals + 2 || line.back() != 'x') continue;
        tools.push_back({QString::fromStdString(line.substr(0, equals)),
                         QString::fromStdString(line.substr(equals + 1, line.size() - equals - 2)), int(i)});
    }
    return tools;
}

bool StartExternalTool(const QString& program, const QStringList& arguments) {
    // The program's own window decides how it shows itself: the window
    // manager, not the starter, places and sizes windows here.
    return !program.isEmpty() && QProcess::startDetached(program, arguments);
}

}  // namespace quarrow::gui
