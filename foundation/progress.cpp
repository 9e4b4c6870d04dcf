#include "foundation/progress.h"

#include <ostream>

#include "foundation/cp1251.h"
#include "foundation/dialogs.h"

namespace sovir {

void StopControl::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::Running) state_ = State::Paused;
}

void StopControl::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Paused) state_ = State::Running;
  }
  changed_.notify_all();
}

void StopControl::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::Stopped;
  }
  changed_.notify_all();
}

bool StopControl::Stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::Stopped;
}

bool StopControl::WaitBetweenItems() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return state_ != State::Paused; });
  return state_ == State::Stopped;
}

bool StopControl::AskToStop(const std::string& question) {
  if (Stopped()) return true;
  if (question.empty()) {
    Stop();
    return true;
  }
  Pause();
  if (CurrentDialogs().Ask(question, false) == Answer::Yes) {
    Stop();
    return true;
  }
  Resume();
  return false;
}

void ScriptedProgress::Start(const ProgressStart& start) {
  started = start;
  count = start.count;
  status = start.status;
  if (out_) *out_ << Cp1251ToUtf8(start.caption) << std::endl;
}

void ScriptedProgress::AddSteps(int added) {
  count += added;
}

void ScriptedProgress::SetItem(const std::string& label, const std::string& text) {
  items.emplace_back(label, text);
  if (out_)
    *out_ << Cp1251ToUtf8(label) << (label.empty() ? "" : " ") << Cp1251ToUtf8(text) << std::endl;
}

void ScriptedProgress::Step() {
  ++steps;
}

bool ScriptedProgress::StopRequested() {
  if (stopBeforeItem && checks_ == *stopBeforeItem && control_.AskToStop(started.stopQuestion))
    status = started.stoppedStatus;
  ++checks_;
  return control_.WaitBetweenItems();
}

void ScriptedProgress::Finish(const std::string& last) {
  finished = true;
  if (!control_.Stopped()) status = last;
  if (out_) *out_ << Cp1251ToUtf8(status) << std::endl;
}

}  // namespace sovir
