// TProgressForm: the modal progress window of a run (foundation/progress.h)
// that works in a worker thread (gui/worker.h). The window shows the
// caption, the status line, one line per item label, the bar, and the
// buttons "Остановить" and "Закрыть" (disabled while the run works).
//
// The worker starts once the window is shown. Whatever the run reports
// reaches the window through queued signals; the worker never touches a
// widget. Its Synchronize calls run on the UI thread while it waits.
//
// "Остановить" and Escape stop the run as StopControl::AskToStop says (the
// run pauses while the question is open). Closing the window while the run
// works stops it without asking; the window closes when the worker has
// ended. At the end "Остановить" is hidden and "Закрыть" becomes the
// default, or the window closes by itself when the run asked for it.
//
// Object names: "status", "item0", "item1"... (the item texts), "bar",
// "STOP", "CLOSE".
//
// UI thread only.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/progress.h"
#include "gui/sovform.h"

class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace sovir {

class TWorkerThread;
class WindowProgress;

class TProgressForm : public TSovForm {
  Q_OBJECT

 public:
  using Work = std::function<void(Progress& progress)>;
  explicit TProgressForm(Work work, QWidget* parent = nullptr);
  ~TProgressForm() override;

  // Shows the window modally and returns when it has closed: true when the
  // run went to its end, false when it was stopped.
  bool Run();

  // The "Остановить" button.
  void StopCommand();

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class WindowProgress;
  void Started(const QString& caption, const QString& status, const QString& stopQuestion,
               const QString& stoppedStatus, int count, bool closeWhenDone);
  void ItemText(const QString& label, const QString& text);
  void Stepped();
  void Grew(int steps);
  void Finished(const QString& status);
  void WorkerEnded();

  Work work_;
  StopControl control_;
  std::unique_ptr<WindowProgress> progress_;
  std::unique_ptr<TWorkerThread> worker_;
  QLabel* status_ = nullptr;
  QFormLayout* items_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
  QStringList labels_;
  QString stopQuestion_, stoppedStatus_;
  bool started_ = false;
  bool running_ = false;
  bool finished_ = false;  // the run called Finish
  bool closeWhenDone_ = false;
  bool closeRequested_ = false;
};

// A run's progress passed on to `window` at most about 30 times a second:
// item texts and steps in between are gathered and passed on together (the
// labels in the order they first came), so a fast run does not flood the
// window with queued updates. On the run's thread, as the run's Progress.
class ThrottledProgress : public Progress {
 public:
  explicit ThrottledProgress(Progress& window) : window_(window) {}
  void Start(const ProgressStart& start) override { window_.Start(start); }
  void AddSteps(int steps) override { window_.AddSteps(steps); }
  void SetItem(const std::string& label, const std::string& text) override;
  void Step() override;
  bool StopRequested() override { return window_.StopRequested(); }
  void Synchronize(const std::function<void()>& work) override;
  void Finish(const std::string& status) override;

 private:
  void Pass(bool now);

  Progress& window_;
  std::vector<std::pair<std::string, std::string>> items_;
  int steps_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace sovir
