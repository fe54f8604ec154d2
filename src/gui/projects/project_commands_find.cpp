// Find on the Projects tab: the next node, in tree order, whose caption
// holds the text; on the Map tab the map's own search. The search does not
// wrap around.
#include "gui/projects/project_commands.h"

#include "config/ui_strings.h"
#include "gui/projects/project_find_dialog.h"
#include "gui/projects/project_tree_view.h"
#include "projects/folder.h"
#include "shell/program_session.h"

#include <QMessageBox>

namespace quarrow::gui {

void ProjectCommands::miEFindFilesClick() {
    if (!m_find) {
        m_find = new ProjectFindDialog(m_window);
        m_find->FindNext = [this](const QString& text, bool matchCase) { FindNext(text, matchCase); };
    }
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
}

bool ProjectCommands::FindNext(const QString& text, bool matchCase) {
    const QString saved = StatusWord ? StatusWord() : QString();
    if (SetStatusWord) SetStatusWord(QString::fromStdString(UIString(51)));
    if (OnMapTab() && MapFind) {
        const bool hit = MapFind(text, matchCase);
        if (SetStatusWord) SetStatusWord(saved);
        if (!hit)
            QMessageBox::warning(m_find ? static_cast<QWidget*>(m_find) : m_window,
                                 QString::fromUtf8(kMainWindowCaption), QString::fromStdString(UIString(46)));
        return hit;
    }
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const TDVClass* start = m_tree->CurrentNode();
    bool passed = start == nullptr;  // with nothing selected the first node is the first candidate
    TDVClass* found = nullptr;
    const auto test = [&](TDVClass& node) {
        if (found) return;
        if (!passed) {
            passed = &node == start;
            return;
        }
        if (QString::fromStdString(node.Caption).contains(text, cs)) found = &node;
    };
    for (const auto& top : m_session.tree().Folders) {
        test(*top);
        top->ForEachNode(test);
        if (found) break;
    }
    if (SetStatusWord) SetStatusWord(saved);
    if (!found) {
        QMessageBox::warning(m_find ? static_cast<QWidget*>(m_find) : m_window, QString::fromUtf8(kMainWindowCaption),
                             QString::fromStdString(UIString(46)));
        return false;
    }
    m_tabs->setCurrentWidget(m_tree);
    m_tree->SelectNode(found);
    return true;
}

}  // namespace quarrow::gui
