#pragma once
// How a found page shows in the window's result list: its title on the
// first line, its address and Project on the second, then the snippet of
// its text with the found words picked out, wrapped to the list's width.
#include <QStyledItemDelegate>

namespace quarrow::gui {

// The roles the result list's items carry besides the title (DisplayRole).
enum TSearchHitRole {
    HitAddressRole = Qt::UserRole + 1,  // the page's address
    HitProjectRole,                     // the Project's caption (empty when unknown)
    HitSnippetRole,                     // the snippet as HTML: escaped text, found words in <mark>
};

class TSearchHitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quarrow::gui
