#pragma once
// The external browsers, viewers and editors the user listed in the options:
// one line per tool, "caption=command" followed directly by "x" (offered in
// the menus) or "o" (kept, not offered).
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QMenu;

namespace quarrow::gui {

struct TExternalTool {
    QString Caption;
    QString Command;  // the path of the program
    int Tag = 0;      // the line's position in its list
};

// The tools of a list that are offered in the menus, in list order.
std::vector<TExternalTool> OfferedTools(const std::vector<std::string>& lines);

// Starts program with arguments, each one argument of the program's as it
// stands (no shell reads them). False when the program could not be started.
bool StartExternalTool(const QString& program, const QStringList& arguments);

// Clears menu and gives it one item per offered tool of lines; an item
// calls run with its tool. The menu is enabled only when it has items.
template <typename Run>
void FillToolMenu(QMenu* menu, const std::vector<std::string>& lines, Run run);

}  // namespace quarrow::gui

#include <QMenu>

template <typename Run>
void quarrow::gui::FillToolMenu(QMenu* menu, const std::vector<std::string>& lines, Run run) {
    menu->clear();
    for (const TExternalTool& tool : OfferedTools(lines)) {
        QAction* item = menu->addAction(tool.Caption);
        item->setData(tool.Tag);
        QObject::connect(item, &QAction::triggered, menu, [run, tool] { run(tool); });
    }
    menu->setEnabled(!menu->isEmpty());
    menu->menuAction()->setEnabled(!menu->isEmpty());
}
