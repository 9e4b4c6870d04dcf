// The slide window: one picture of the workstation's slide library (SLIDES),
// captioned with the slide's name.
//
// UI thread only.
#pragma once

#include <QImage>
#include <cstdint>

#include "gui/sovform.h"

class QLabel;

namespace sovir {

class TSlideForm : public TSovForm {
  Q_OBJECT

 public:
  explicit TSlideForm(QWidget* parent = nullptr);
  // The caption ("Слайд" until a name is given) and the picture.
  void SetSlide(const QString& name, const QImage& picture);
  const QImage& Picture() const { return picture_; }

 private:
  QLabel* view_;
  QImage picture_;
};

// Shows slide `key` of Session().tables.slides in a modal TSlideForm. Key 0,
// or no slide with the key, is reported as 1015. Read errors go through the
// pending error as everywhere. Returns whether the window was shown.
bool ShowSlide(int64_t key, QWidget* parent = nullptr);

}  // namespace sovir
