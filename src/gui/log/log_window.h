#pragma once
// The message log "Messages Window": the lines the connections report
// (connect, progress, disconnect, details; each kind with its filter) and
// the engine's and the program's own messages, in arrival order. Logging of
// connection lines is paused by default; the program's messages are always
// kept. At LogLimit lines the log is emptied. Its menu "&Settings" is also
// the list's pop-up menu. It floats or sits in the main window's bottom panel.
// New lines reach the list at most ten times a second, in one insertion.
#include <QDockWidget>

#include <functional>

class QAction;
class QListView;
class QMenu;
class QStringListModel;
class QTimer;

namespace quarrow::gui {

class TLogWindow : public QDockWidget {
    Q_OBJECT
public:
    explicit TLogWindow(QWidget* parent = nullptr);

    // A connection's line of kind 0 to 3, when logging is on and the kind's
    // filter lets it through.
    void AddConnectionLine(int slot, int kind, const QString& text);
    // A message of the engine or the program: always kept.
    void AddPlainLine(const QString& text);

    QStringList Lines() const;
    int SelectedLine() const;  // -1 when none
    void Clear();
    // Writes every line with CR LF after it; false (with the reason in
    // *error) when the file cannot be written.
    bool SaveToFile(const QString& fileName, QString* error);
    // Searches for text without regard to case from the selected line (the
    // first with none), or from the line after it when next; selects the
    // first match. No wrap-around; false when nothing matched.
    bool Find(const QString& text, bool next);

    // Called when the user closes the window (the View switch goes off).
    std::function<void()> OnClosedByUser;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* AddCheck(QMenu* menu, const char* name, const QString& text, bool checked, bool* setting);
    void Append(const QString& line);
    void Show();  // moves the waiting lines into the list
    void FindCommand(bool next);
    void SaveCommand();

    QStringListModel* m_lines;
    QListView* m_view;
    QMenu* m_menu;
    QAction* m_findNext = nullptr;
    QString m_searchText;
    QStringList m_waiting;     // arrived, not in the list yet
    bool m_follow = false;     // select the newest line when they go in
    QTimer* m_refresh;
};

}  // namespace quarrow::gui
