/*
 * Runs work off the UI thread. TWorkerThread calls its Work with itself from run(), and
 * RunOnUiThread lets that work execute a function on the application's thread and wait for it.
 */
#include "gui/worker.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace sovir {

void RunOnUiThread(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, or on its thread, fn runs directly, since a blocking queued call to
  // the caller's own thread would deadlock.
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

TWorkerThread::TWorkerThread(Work work, QObject* parent)
    : QThread(parent), work_(std::move(work)) {}

TWorkerThread::~TWorkerThread() {
  RequestTerminate();
  wait();
}

void TWorkerThread::run() {
  if (work_) work_(*this);
}

}  // namespace sovir
