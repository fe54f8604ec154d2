#pragma once
// The progress window "Download Progress": one line per client slot of the
// engine, "HTTP<n>: <text>", "Empty" for an idle slot, and below them one
// line per page renderer that has worked, "Render <n>: <address>". It
// floats as a tool window or sits in the main window's bottom panel. A right
// click or the Del key cancels one slot's transfer through the owner's
// functions. A busy engine changes the lines far more often than anyone can
// read them: the list shows them at most ten times a second.
#include <QDockWidget>

#include <functional>

class QListView;
class QMenu;
class QTimer;
class QStringListModel;

namespace quarrow::gui {

class TWndProgress : public QDockWidget {
    Q_OBJECT
public:
    explicit TWndProgress(QWidget* parent = nullptr);

    // Line n becomes "HTTP<n>: text" (slots the window has not seen yet are
    // added with the idle text first).
    void SetLine(int slot, const QString& text);
    // change 1 appends the idle line of a new slot; 2 removes lines from slot on.
    void ClientsChanged(int slot, int change);
    // Renderer index (from 0) took the page at address, or went idle (an
    // empty address). Its line, "Render <index + 1>: ...", comes after the
    // connections' lines; renderers get lines the first time they report.
    void SetRenderLine(int index, const QString& address);
    // Every line back to the idle text (the renderers' too): an empty queue
    // leaves no stale "Host ... not found." behind.
    void ShowIdle();
    // The connections' lines (renderers' lines aside).
    int LineCount() const;
    QString Line(int slot) const;

    // The owner's answers: whether a slot is busy, and aborting its transfer.
    std::function<bool(int slot)> SlotBusy;
    std::function<void(int slot)> AbortSlot;
    // Called when the user closes the window (the View switch goes off).
    std::function<void()> OnClosedByUser;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString Prefix(int slot);
    static QString RenderPrefix(int index);
    void CancelSelected();
    void Show();

    QStringListModel* m_lines;
    QListView* m_view;
    QMenu* m_popup;
    QAction* m_cancel;
    int m_popupSlot = -1;
    QStringList m_texts;        // the connections' lines; the list shows them after m_refresh
    QStringList m_renderTexts;  // the renderers' lines, shown after the connections'
    QTimer* m_refresh;
};

}  // namespace quarrow::gui
