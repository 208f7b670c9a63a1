#include "ui/VarListPainter.h"

#include <QBrush>
#include <QPainter>

namespace {

// Left and right margin of the text within its line, pixels: the style's
// focus-frame margin plus one, where the style's own painting puts the text.
constexpr int kTextMargin = 3;

}  // namespace

void VarListPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return;
  const QVariant foreground = index.data(Qt::ForegroundRole);
  painter->setPen(foreground.canConvert<QBrush>() ? qvariant_cast<QBrush>(foreground).color()
                                                  : option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  // Vertically centred in the line, on the font's baseline.
  const QFontMetrics& fm = option.fontMetrics;
  const int baseline = option.rect.top() + (option.rect.height() - fm.height()) / 2 + fm.ascent();
  painter->drawText(QPoint(option.rect.left() + kTextMargin, baseline), text);
}
