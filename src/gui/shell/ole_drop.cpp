#include "gui/shell/ole_drop.h"

#include "config/settings.h"
#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"
#include "projects/object_stream.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

namespace quarrow::gui {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kMozUrl = QStringLiteral("text/x-moz-url");

bool IsHostLabel(QStringView label) {
    if (label.isEmpty() || label.startsWith('-') || label.endsWith('-')) return false;
    for (QChar c : label)
        if (!c.isLetterOrNumber() && c != '-') return false;
    return true;
}

// A host as typed without a scheme: "localhost", a dotted name whose last
// label is not a number ("www.example.com"), an IPv4 address, or a bracketed
// IPv6 address; any of them may carry a port.
bool IsHost(QString host) {
    if (host.startsWith('[')) return host.contains(']') && QUrl("http://" + host + "/").isValid();
    static const QRegularExpression port(QStringLiteral(":\\d{1,5}$"));
    host.remove(port);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QStringList labels = host.split('.');
    if (labels.size() < 2) return false;
    for (const QString& label : labels)
        if (!IsHostLabel(label)) return false;
    bool numeric = false;
    labels.back().toInt(&numeric);
    if (!numeric) return true;
    if (labels.size() != 4) return false;
    for (const QString& label : labels)
        if (label.toInt(&numeric) > 255 || !numeric) return false;
    return true;
}

// One address Quarrow can download: http, https, ftp or a file, or a host
// with an optional path, as the address bar takes it.
bool IsAddress(const QString& text) {
    if (text.isEmpty() || text.size() > 8192) return false;
    for (QChar c : text)
        if (c.isSpace()) return false;
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme > 0) return UrlKindOf(text.toStdString()) != TUrlKind::None && text.size() > scheme + 3;
    const qsizetype hostEnd = text.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    return IsHost(hostEnd < 0 ? text : text.left(hostEnd));
}

// A link of a link list: a local file becomes "file://" and its path as
// the file system spells it; other links stay as the drag wrote them.
QString LinkAddress(const QString& link) {
    if (StartsWithNoCase(link.toStdString(), "file:")) {
        const QUrl url(link);
        return url.isLocalFile() ? "file://" + url.toLocalFile() : QString();
    }
    return link.contains(QLatin1String("://")) && IsAddress(link) ? link : QString();
}

QStringList LinkAddresses(const QStringList& links) {
    QStringList out;
    for (const QString& link : links)
        if (const QString address = LinkAddress(link.trimmed()); !address.isEmpty()) out << address;
    return out;
}

// Firefox writes its links as UTF-16 text, a title line after each address.
QString MozUrlText(const QByteArray& bytes) {
    if (bytes.size() % 2 == 0 && bytes.contains('\0'))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
            .remove(QChar(0xFEFF))
            .remove(QChar(0));
    return QString::fromUtf8(bytes);
}

QStringList Lines(const QString& text) { return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))); }

}  // namespace

TOleDrop::TOleDrop(QWidget* window) : QObject(window), m_window(window) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QStringList TOleDrop::DroppedAddresses(const QMimeData* data) {
    if (!data) return {};
    if (data->hasFormat(kUriList)) {
        QStringList links;
        for (const QString& line : Lines(QString::fromUtf8(data->data(kUriList))))
            if (!line.startsWith('#')) links << line;  // "#" lines are comments
        return LinkAddresses(links);
    }
    if (data->hasFormat(kMozUrl)) {
        const QStringList lines = Lines(MozUrlText(data->data(kMozUrl)));
        QStringList links;
        for (qsizetype i = 0; i < lines.size(); i += 2) links << lines[i];
        return LinkAddresses(links);
    }
    if (!data->hasText()) return {};
    const QString text = data->text();
    // Projects copied or dragged from a tree are object text, not addresses.
    if (TClpStream::LooksLikeObjectText(text.left(16).toStdString())) return {};
    QStringList addresses;
    for (const QString& line : Lines(text)) {
        const QString address = line.trimmed();
        if (address.isEmpty()) continue;
        if (!IsAddress(address)) return {};
        addresses << (address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? LinkAddress(address) : address);
    }
    addresses.removeAll(QString());
    return addresses;
}

// Drags that are not links go on to the window itself (its docked windows
// are dragged that way).
bool TOleDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (event->type() == QEvent::DragEnter) AcceptFlag = Params.AcceptDrop && HasLinkFormat(drag->mimeData());
        if (!AcceptFlag) {
            drag->ignore();
            return false;
        }
        // The link cursor where the source offers it: the drop makes a Project and takes nothing away.
        drag->setDropAction(drag->possibleActions() & Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        AcceptFlag = false;
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!AcceptFlag) {
            drop->ignore();
            return false;
        }
        AcceptFlag = false;
        const QStringList addresses = DroppedAddresses(drop->mimeData());
        if (addresses.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(drop->possibleActions() & Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction);
        drop->accept();
        if (OnTextDropped) OnTextDropped(drop->position().toPoint(), addresses);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace quarrow::gui
