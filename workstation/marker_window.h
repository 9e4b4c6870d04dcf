// The window a text is shown in while its markers are worked on (the
// concretization of a transition, the substitution in a tool's name): the
// text in lines as the engine laid it out, the marker worked on covered by
// a red label that blinks six times at 100 ms.
//
// Object names: the window "ConcretizeWindow", its text "ConcretizeText",
// the label "MarkerLabel".
//
// UI thread only.
#pragma once

#include <QStringList>
#include <string>

#include "engine/concretize.h"

class QLabel;
class QPlainTextEdit;
class QTimer;
class QWidget;

namespace sovir {

class TMarkerWindow : public MarkerHighlight {
 public:
  explicit TMarkerWindow(QWidget* parent);
  ~TMarkerWindow() override;

  void Show(const std::string& caption, const std::string& text) override;
  void Highlight(const TextMarker& marker) override;
  void Stop() override;
  QWidget* Window() const { return window_; }

 private:
  QWidget* window_;
  QPlainTextEdit* text_ = nullptr;
  QLabel* label_ = nullptr;
  QTimer* timer_ = nullptr;
  QStringList lines_;
  int phases_ = 0;
};

}  // namespace sovir
