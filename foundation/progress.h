// Progress of a long run: the automatic selections and computations walk
// the plan's lines (or a transition's tool kinds) and report to a Progress,
// which the Qt programs show as a progress window with a "Стоп" button and
// tests and the command-line tool implement without a window.
//
// A run calls Start once, then for each item: StopRequested() (the user may
// have stopped it: the run ends there and what it computed stays),
// SetItem(), the item's work, Step(); at the end Finish(). Work that may ask
// the user something (a rule program asking for a concept's value) goes
// through Synchronize, which runs it where the dialogs live and waits.
//
// Stopping asks for confirmation (ProgressStart::stopQuestion) and pauses
// the run meanwhile: StopRequested() waits while the question is open and
// answers true once the user has said Yes. A confirmed stop shows its own
// status (stoppedStatus), which the run's Finish status does not replace.
//
// Texts are CP1251. Threads: one run calls a Progress from one thread,
// which may be a worker thread; StopControl is the part shared with the
// thread that shows the window and is safe to use from both.
#pragma once

#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sovir {

// What a run shows when it starts.
struct ProgressStart {
  std::string caption;        // the window's caption
  std::string status;         // the status line while it runs
  std::string stopQuestion;   // asked before stopping; empty: stops without asking
  std::string stoppedStatus;  // the status line after a confirmed stop
  int count = 0;              // steps of the bar
  bool closeWhenDone = false;  // the window closes when the run ends, else waits for "Закрыть"
};

class Progress {
 public:
  virtual ~Progress() = default;
  virtual void Start(const ProgressStart& start) = 0;
  // The range grew (a line inserted into it): the bar gets `steps` more.
  virtual void AddSteps(int steps) = 0;
  // The text of the current item under `label` ("Текущая операция:"); a
  // window shows one line per label, in the order they first came.
  virtual void SetItem(const std::string& label, const std::string& text) = 0;
  virtual void Step() = 0;
  // Tested between items: true when the user has stopped the run; waits
  // while the run is paused.
  virtual bool StopRequested() = 0;
  // Runs `work` where the user can be asked and returns when it has run.
  virtual void Synchronize(const std::function<void()>& work) { work(); }
  // The run ended (by itself or stopped): `status` is the last status line
  // unless a stop has put its own.
  virtual void Finish(const std::string& status) = 0;
};

// The stop request and the pause, shared by the run and whoever stops it.
// Thread-safe.
class StopControl {
 public:
  // The run waits in WaitBetweenItems until Resume or Stop.
  void Pause();
  void Resume();
  void Stop();
  bool Stopped() const;
  // For the run, between items: waits while paused; true once stopped.
  bool WaitBetweenItems();
  // The "Стоп" button: pauses the run, asks `question` with the current
  // dialogs (foundation/dialogs.h) unless it is empty, then stops the run
  // (Yes) or resumes it (No). True when the run is stopped now. Call it
  // where the dialogs may be shown (the UI thread of a program).
  bool AskToStop(const std::string& question);

 private:
  enum class State { Running, Paused, Stopped };
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Running;
};

// A Progress without a window: records what a run reported, for tests and
// headless runs; echoes each item and the last status to `out` when set. A
// scripted user presses "Стоп" before item `stopBeforeItem` (counted from 0
// by the calls of StopRequested), answering the question from the current
// dialogs.
class ScriptedProgress : public Progress {
 public:
  explicit ScriptedProgress(std::ostream* out = nullptr) : out_(out) {}

  std::optional<int> stopBeforeItem;

  ProgressStart started;
  int count = 0;                                           // with the added steps
  int steps = 0;                                           // Step() calls
  std::vector<std::pair<std::string, std::string>> items;  // SetItem calls in order
  std::string status;                                      // the status line now
  bool finished = false;

  void Start(const ProgressStart& start) override;
  void AddSteps(int steps) override;
  void SetItem(const std::string& label, const std::string& text) override;
  void Step() override;
  bool StopRequested() override;
  void Finish(const std::string& status) override;

  bool Stopped() const { return control_.Stopped(); }

 private:
  std::ostream* out_;
  StopControl control_;
  int checks_ = 0;
};

}  // namespace sovir
