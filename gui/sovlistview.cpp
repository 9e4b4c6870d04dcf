/*
 * Turns cell texts into painted report rows. ParseCaption splits a caption into an optional colour
 * and styled segments. CaptionDelegate, installed by every TSovListView, parses each cell at paint
 * time and draws its segments side by side over the row's background. TSovListView and
 * TSovTreeView both pass each key press first to their allKeys handler through DispatchAllKeys.
 * TSovTreeView remembers the index whose editor it opened, so a cancelled edit can be reported to
 * cancelEdit with its item.
 */
#include "gui/sovlistview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace sovir {

const QColor TSovListView::kSilver(192, 192, 192);
const QColor TSovListView::kGrey(128, 128, 128);
const QColor TSovListView::kPurple(128, 0, 128);

QString CaptionMarkup::PlainText() const {
  QString out;
  for (const CaptionSegment& s : segments) out += s.text;
  return out;
}

CaptionMarkup ParseCaption(const QString& caption) {
  CaptionMarkup m;
  QString rest = caption;
  if (rest.startsWith('%')) {
    const qsizetype end = rest.indexOf('%', 1);
    // Without a closing "%" the caption is kept whole, leading "%" included.
    if (end > 0) {
      // Decimal, or hexadecimal after "$" as the operation lines write theirs
      // ("%$FF0000%": blue in the high byte).
      bool ok = false;
      const QString number = rest.mid(1, end - 1);
      const qlonglong n =
          number.startsWith('$') ? number.mid(1).toLongLong(&ok, 16) : number.toLongLong(&ok);
      // Red is the low byte, so "%255%" gives QColor(255, 0, 0). A number that fails to parse, is
      // negative or exceeds 0xFFFFFF sets no colour, yet the prefix is still cut off.
      if (ok && n >= 0 && n <= 0xFFFFFF)
        m.colour = QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
      rest = rest.mid(end + 1);
    }
  }
  CaptionSegment::Style style = CaptionSegment::Normal;
  QString text;
  // flush drops empty runs, so "&&" or a trailing "&" adds no segment.
  auto flush = [&] {
    if (!text.isEmpty()) m.segments.push_back({text, style});
    text.clear();
  };
  // For example, "x&y&z" yields "x" Normal, "y" Inverse and "z" Normal, while "&1ab&cd" yields
  // "ab" Purple and then "cd" Normal.
  for (qsizetype i = 0; i < rest.size(); ++i) {
    if (rest[i] != '&') {
      text += rest[i];
      continue;
    }
    flush();
    // Any "&" inside a marked segment ends it, so an "&1" there ends the segment and leaves "1" as
    // literal text.
    if (style != CaptionSegment::Normal) {
      style = CaptionSegment::Normal;
    } else if (i + 1 < rest.size() && rest[i + 1] == '1') {
      style = CaptionSegment::Purple;
      ++i;
    } else {
      style = CaptionSegment::Inverse;
    }
  }
  flush();
  return m;
}

namespace {

// The handler works on a copy of the key. Setting it to 0 accepts and consumes the press; any
// other value lets the original event go on unchanged.
bool DispatchAllKeys(const AllKeysHandler& handler, QEvent* event) {
  if (!handler || event->type() != QEvent::KeyPress) return false;
  auto* e = static_cast<QKeyEvent*>(event);
  int key = e->key();
  handler(key, e->modifiers());
  if (key != 0) return false;
  e->accept();
  return true;
}

// Paints the cells of a TSovListView with their caption markup.
class CaptionDelegate : public QStyledItemDelegate {
 public:
  explicit CaptionDelegate(TSovListView* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool listFocus = list_->hasFocus();
    // Rows are compared by row and parent, not column, so every cell of the current row gets the
    // current colours.
    const bool current = list_->currentIndex().isValid() &&
                         list_->currentIndex().row() == index.row() &&
                         list_->currentIndex().parent() == index.parent();
    const bool selected = option.state & QStyle::State_Selected;
    QColor back = TSovListView::kSilver;
    QColor fore = Qt::black;
    // The current row wins over the selection colours.
    if (current) {
      back = listFocus ? QColor(Qt::white) : TSovListView::kGrey;
      fore = listFocus ? QColor(Qt::black) : QColor(Qt::white);
    } else if (selected) {
      back = option.palette.color(QPalette::Active, QPalette::Highlight);
      fore = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    }
    const QRect cell = option.rect;
    p->save();
    p->fillRect(cell, back);

    const CaptionMarkup markup = ParseCaption(index.data(Qt::DisplayRole).toString());
    // A caption colour replaces the text colour of Normal segments only; marked segments set their
    // own.
    if (markup.colour) fore = *markup.colour;
    // The clip leaves 2 px on the left and 4 on the right, keeping text off the two boundary lines
    // at the cell's right edge.
    QRect clip = cell.adjusted(2, 0, -4, 0);
    p->setClipRect(clip);
    p->setFont(option.font);
    const QFontMetrics fm(option.font);
    int x = clip.left();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
      const QSize size = option.decorationSize;
      icon.paint(p, QRect(x, cell.top() + (cell.height() - size.height()) / 2, size.width(),
                          size.height()));
      // The icon is centred vertically, and the text starts 2 px after it.
      x += size.width() + 2;
    }
    for (const CaptionSegment& s : markup.segments) {
      const int width = fm.horizontalAdvance(s.text);
      const QRect r(x, cell.top(), width, cell.height());
      QColor segBack = back, segFore = fore;
      if (s.style == CaptionSegment::Purple) {
        segBack = listFocus ? back : TSovListView::kSilver;
        segFore = TSovListView::kPurple;
      } else if (s.style == CaptionSegment::Inverse) {
        segBack = TSovListView::kPurple;
        segFore = Qt::white;
      }
      // The background is filled only when the segment's differs, so Normal segments reuse the row
      // fill.
      if (segBack != back) p->fillRect(r, segBack);
      p->setPen(segFore);
      p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s.text);
      x += width;
      // Segments past the clip would be invisible, so drawing stops there.
      if (x > clip.right()) break;
    }
    // The boundary lines occupy the cell's last two pixel columns and are drawn without the text
    // clip.
    p->setClipping(false);
    // The column boundary: black, then white.
    p->setPen(Qt::black);
    p->drawLine(cell.right() - 1, cell.top(), cell.right() - 1, cell.bottom());
    p->setPen(Qt::white);
    p->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    p->restore();
  }

 private:
  TSovListView* list_;
};

}  // namespace

// --- TSovListView -----------------------------------------------------------

TSovListView::TSovListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Rows are uniform, and VisibleRowCount relies on that by measuring only row 0.
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Scrolling per item makes scroll bar values count rows, which CentreSelection's arithmetic
  // depends on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setItemDelegate(new CaptionDelegate(this));
  header()->setSectionResizeMode(QHeaderView::Fixed);
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(false);
  QPalette pal = palette();
  // The silver base makes the area below the last row match the rows.
  pal.setColor(QPalette::Base, kSilver);
  setPalette(pal);
}

bool TSovListView::event(QEvent* event) {
  // allKeys sees the press before QTreeWidget::event passes it on to shortcuts or keyPressEvent.
  if (DispatchAllKeys(allKeys, event)) return true;
  return QTreeWidget::event(event);
}

int TSovListView::VisibleRowCount() const {
  int rowHeight = sizeHintForRow(0);
  // An empty list gives no row height, so the font height is used; the result is never below 1.
  if (rowHeight <= 0) rowHeight = fontMetrics().height();
  return std::max(1, viewport()->height() / rowHeight);
}

int TSovListView::TopRow() const {
  // The point (1, 1) in the viewport lies in the first visible row; an empty area gives an invalid
  // index, read as 0.
  const QModelIndex top = indexAt(QPoint(1, 1));
  return top.isValid() ? top.row() : 0;
}

void TSovListView::CentreSelection() {
  QModelIndex selected = currentIndex();
  const QModelIndexList rows = selectionModel()->selectedRows();
  // The first selected row wins over the current index.
  if (!rows.isEmpty()) selected = rows.first();
  if (!selected.isValid()) return;
  scrollTo(selected, QAbstractItemView::EnsureVisible);
  // For example, with selected row 20, top row 10 and 9 rows fitting, delta = 20 - 10 - 4 = 6. The
  // top moves to 16 and row 20 sits 4 rows down; the scroll bar clamps at the list's ends.
  const int delta = selected.row() - TopRow() - VisibleRowCount() / 2;
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + delta);
}

// --- TSovTreeView -----------------------------------------------------------

TSovTreeView::TSovTreeView(QWidget* parent) : QTreeWidget(parent) {}

bool TSovTreeView::event(QEvent* event) {
  if (DispatchAllKeys(allKeys, event)) return true;
  return QTreeWidget::event(event);
}

bool TSovTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  const bool started = QTreeWidget::edit(index, trigger, event);
  // The index is persistent, so it follows row insertions and removals while the editor is open.
  if (started) editing_ = index;
  return started;
}

void TSovTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const QPersistentModelIndex edited = editing_;
  // Clearing it before the base call keeps the memory from outliving this editor.
  editing_ = QPersistentModelIndex();
  QTreeWidget::closeEditor(editor, hint);
  // RevertModelCache marks an edit dropped without committing; the callback runs after the editor
  // has closed.
  if (hint == QAbstractItemDelegate::RevertModelCache && cancelEdit && edited.isValid())
    cancelEdit(itemFromIndex(edited));
}

}  // namespace sovir
