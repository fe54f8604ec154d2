/*
 * Draws each search hit as a small rich-text document. layOut builds the same three-part HTML for
 * both paint and sizeHint, so the measured height fits what is drawn. paint has the style draw the
 * item without its text, then draws the document over it inside the margins.
 */
#include "gui/search/search_hit_delegate.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QtMath>
#include <QTextDocument>

namespace quarrow::gui {

namespace {

constexpr int kMargin = 6;

// The width the text wraps at: the list's, less the margins.
int textWidth(const QStyleOptionViewItem& option) {
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) width = view->viewport()->width();
    // Prefers the viewport's width, so every item wraps at the list's width whatever rect the
    // option carries; never below 80, e.g. a 400-pixel viewport gives 388.
    return qMax(80, width - 2 * kMargin);
}

void layOut(QTextDocument& document, const QStyleOptionViewItem& option, const QModelIndex& index, bool selected) {
    const QPalette& palette = option.palette;
    const QString title = index.data(Qt::DisplayRole).toString().toHtmlEscaped();
    const QString project = index.data(HitProjectRole).toString().toHtmlEscaped();
    QString place = index.data(HitAddressRole).toString().toHtmlEscaped();
    // Address and Project are joined by a middle dot only when the Project is known.
    if (!project.isEmpty()) place += " &middot; " + project;
    // Selected, the whole item takes the selection's text colour.
    const QString titleColour = selected ? QString() : "color:" + palette.color(QPalette::Link).name() + ";";
    const QString placeColour = selected ? QString() : QStringLiteral("color:#2E6B30;");
    // Not escaped: the snippet already comes as HTML, with the found words in mark tags.
    QString snippet = index.data(HitSnippetRole).toString();
    // The found words keep black text on a yellow background even in a selected row.
    snippet.replace("<mark>", "<span style=\"background-color:#FFE066; color:black\">").replace("</mark>", "</span>");
    document.setDefaultFont(option.font);
    document.setDocumentMargin(0);
    document.setHtml("<div style=\"font-weight:600;" + titleColour + "\">" + title + "</div><div style=\"" +
                     placeColour + "\">" + place + "</div><div>" + snippet + "</div>");
    document.setTextWidth(textWidth(option));
}

}  // namespace

void TSearchHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    item.text.clear();  // the document below draws the text
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const bool selected = item.state & QStyle::State_Selected;
    QTextDocument document;
    layOut(document, item, index, selected);
    QAbstractTextDocumentLayout::PaintContext context;
    const QPalette::ColorGroup group = item.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // The default text colour; a selected item uses it throughout, since layOut then sets no
    // colours of its own.
    context.palette.setColor(QPalette::Text, item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->save();
    painter->translate(item.rect.topLeft() + QPoint(kMargin, kMargin));
    // From the moved origin, the clip ends at the item's right and bottom edges, so a document
    // taller than the row cannot draw into the next one.
    painter->setClipRect(QRect(QPoint(0, 0), item.rect.size() - QSize(kMargin, kMargin)));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize TSearchHitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QTextDocument document;
    // Laid out as unselected; selection changes only colours, so the height holds for selected
    // rows too.
    layOut(document, item, index, false);
    // E.g. a document 52.3 pixels high gives 53 + 12 = 65.
    return {textWidth(item) + 2 * kMargin, qCeil(document.size().height()) + 2 * kMargin};
}

}  // namespace quarrow::gui
