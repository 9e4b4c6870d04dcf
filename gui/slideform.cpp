#include "gui/slideform.h"

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/messages.h"
#include "foundation/table.h"
#include "gui/guitext.h"
#include "plan/session.h"

namespace sovir {
namespace {

constexpr size_t kSlideHeadSize = 218;
constexpr size_t kNameOffset = 8;
constexpr size_t kNameCapacity = 127;

}  // namespace

TSlideForm::TSlideForm(QWidget* parent) : TSovForm(parent) {
  setObjectName("SlideForm");
  setWindowTitle(QString::fromUtf8("Слайд"));
  SetCloseOnEscape(true);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("slideScroll");
  view_ = new QLabel(scroll);
  view_->setObjectName("slidePicture");
  view_->setAlignment(Qt::AlignCenter);
  scroll->setWidget(view_);
  scroll->setWidgetResizable(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

void TSlideForm::SetSlide(const QString& name, const QImage& picture) {
  if (!name.trimmed().isEmpty()) setWindowTitle(name.trimmed());
  picture_ = picture;
  view_->setPixmap(QPixmap::fromImage(picture));
  // Room for the caption even around a small picture; a large one scrolls.
  if (!picture.isNull())
    resize(std::clamp(picture.width() + 4, 320, 1000), std::clamp(picture.height() + 4, 200, 750));
}

bool ShowSlide(int64_t key, QWidget* parent) {
  if (ErrorPending()) return false;
  TableHandle& t = Session().tables.slides;
  const bool found = key != 0 && FindExactKey(t, key, 0);
  if (ErrorPending()) return false;
  if (!found) {
    Msg().currentKey = key;
    CheckError(1015);
    return false;
  }
  uint8_t head[kSlideHeadSize] = {};
  size_t size = sizeof head;
  ReadRecord(t, head, size);
  if (ErrorPending()) return false;
  std::string name;
  if (size > kNameOffset) {
    size_t length = std::min<size_t>({head[kNameOffset], kNameCapacity, size - kNameOffset - 1});
    name.assign(reinterpret_cast<const char*>(head + kNameOffset + 1), length);
  }
  // With its 4-byte length prefixes the slide file stays positioned at the
  // picture, and the record's remaining length is the picture's size.
  const uint64_t pictureSize = static_cast<uint64_t>(std::max<int64_t>(t.unread, 0));
  const uint64_t available = t.data.size > t.data.pos ? t.data.size - t.data.pos : 0;
  if (pictureSize > available || pictureSize > static_cast<uint64_t>(INT32_MAX)) {
    Msg().currentFile = t.data.name;
    Msg().currentFileKind = t.data.kind;
    CheckError(100);
    return false;
  }
  std::vector<uint8_t> picture(pictureSize);
  if (pictureSize > 0) ReadBytesExact(t.data, picture.data(), pictureSize);
  t.unread = 0;
  if (ErrorPending()) return false;
  QImage image;
  image.loadFromData(picture.data(), static_cast<int>(picture.size()), "BMP");
  TSlideForm form(parent);
  form.SetSlide(ToQ(name), image);
  form.exec();
  return true;
}

}  // namespace sovir
