// The programs' list and tree controls.
//
// TSovListView (a QTreeWidget used as a flat report list): rows painted on
// silver; each column boundary a black line followed by a white line;
// columns the user cannot resize or move; an all-keys handler that sees
// every key before the list does and may swallow it; CentreSelection().
//
// Caption markup of a cell text:
//   "%<n>%" at the start: the text colour, n = red + 256*green + 65536*blue;
//     both "%" and the number are removed (no second "%": no colour);
//   "&1" starts a segment drawn purple on silver (on the row's own background
//     while the list has the focus);
//   "&" starts a segment drawn white on purple;
//   the "&" after a marked segment ends it: what follows is normal again.
// Row colours: the current row white with black text while the list has the
// focus, grey with white text otherwise; other selected rows the highlight
// colour; the rest silver; text black unless the caption gives a colour.
// A cell's text starts 2 pixels after its left edge and is clipped 4 pixels
// before the column's end.
//
// TSovTreeView: the same all-keys handler, and a cancel-edit handler called
// with the item whose label editing the user cancelled.
//
// UI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <vector>

namespace sovir {

struct CaptionSegment {
  enum Style {
    Normal,   // the row's colours
    Purple,   // after "&1": purple text on silver
    Inverse,  // after "&": white text on purple
  };
  QString text;
  Style style = Normal;
  bool operator==(const CaptionSegment&) const = default;
};

struct CaptionMarkup {
  std::optional<QColor> colour;          // from a leading "%n%"
  std::vector<CaptionSegment> segments;  // empty segments are left out
  QString PlainText() const;
};

CaptionMarkup ParseCaption(const QString& caption);

// Gets every key press first; setting `key` to 0 swallows it.
using AllKeysHandler = std::function<void(int& key, Qt::KeyboardModifiers modifiers)>;

class TSovListView : public QTreeWidget {
  Q_OBJECT

 public:
  static const QColor kSilver, kGrey, kPurple;

  explicit TSovListView(QWidget* parent = nullptr);

  AllKeysHandler allKeys;

  // Makes the selected row visible, then scrolls by (its index - the top
  // row's index - half the full rows that fit) rows, as far as the list
  // goes.
  void CentreSelection();
  // Rows that fit in the visible area whole.
  int VisibleRowCount() const;
  // Index of the topmost visible row (0 when the list is empty).
  int TopRow() const;

 protected:
  bool event(QEvent* event) override;
};

class TSovTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TSovTreeView(QWidget* parent = nullptr);
  using QTreeWidget::edit;

  AllKeysHandler allKeys;
  std::function<void(QTreeWidgetItem* item)> cancelEdit;

 protected:
  bool event(QEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  QPersistentModelIndex editing_;
};

}  // namespace sovir
