#pragma once
// Paints a line of the variable list as plain text. The list shows text and
// nothing else (no icon, selection, focus or editing), while the style's
// general item painting lays each text out three times (size, elision,
// drawing); at one frame in sixteen milliseconds that was most of the cost
// of painting the window. Text wider than the line is cut at the list's edge.

#include <QStyledItemDelegate>

class VarListPainter : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
