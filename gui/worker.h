// Long computations off the UI thread. The core is single-threaded: while a
// worker runs, the UI thread leaves the core alone, and whatever the worker
// needs from a window (a question, a per-line step) runs on the UI thread
// through RunOnUiThread, the worker waiting for it.
#pragma once

#include <QThread>
#include <atomic>
#include <functional>

namespace sovir {

// Runs `fn` on the UI thread and returns when it has run: directly when
// called on the UI thread (or without an application object), else as a
// blocking queued call.
void RunOnUiThread(const std::function<void()>& fn);

// A thread that runs one function. The function tests TerminateRequested()
// between its items and returns early when it is set.
class TWorkerThread : public QThread {
  Q_OBJECT

 public:
  using Work = std::function<void(TWorkerThread& self)>;
  explicit TWorkerThread(Work work, QObject* parent = nullptr);
  // Requests termination and waits. The function must not be waiting in
  // RunOnUiThread then (that wait needs the UI thread): let the event loop
  // run until finished() before a worker is destroyed on the UI thread.
  ~TWorkerThread() override;

  void RequestTerminate() { terminate_.store(true); }
  bool TerminateRequested() const { return terminate_.load(); }

 protected:
  void run() override;

 private:
  Work work_;
  std::atomic<bool> terminate_{false};
};

}  // namespace sovir
