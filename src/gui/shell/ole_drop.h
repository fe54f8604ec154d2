#pragma once
// The main window's drop target for links dragged from a browser, a file
// manager or any other program. A drag is taken when it carries at least one
// address Quarrow can download: a link ("text/uri-list", Firefox's
// "text/x-moz-url"), a local file (as its "file://" address) or plain text
// made only of addresses, one per line. Anything else (prose, other schemes
// such as "mailto:", Projects dragged from a tree) shows the no-drop cursor.
// With the AcceptDrop setting off nothing is taken.
//
// Installed as an event filter on the window, it sees the drags that its
// children leave alone: the Projects tree keeps drags of its own nodes, the
// address field and the browser pane keep theirs.
#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace quarrow::gui {

class TOleDrop : public QObject {
    Q_OBJECT
public:
    explicit TOleDrop(QWidget* window);

    // Called on a drop with the drop point (window coordinates) and the
    // addresses, in the order the drag gave them.
    std::function<void(const QPoint& point, const QStringList& addresses)> OnTextDropped;
    // The current drag may be dropped.
    bool AcceptFlag = false;

    // The addresses a drag carries, from the first of its formats among
    // "text/uri-list", "text/x-moz-url" and "text/plain": the links of the
    // first two that Quarrow can download (others are passed over), the
    // lines of plain text only when every one of them is an address.
    static QStringList DroppedAddresses(const QMimeData* data);
    static bool HasLinkFormat(const QMimeData* data) { return !DroppedAddresses(data).isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
};

}  // namespace quarrow::gui
