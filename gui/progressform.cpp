#include "gui/progressform.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/guitext.h"
#include "gui/worker.h"

namespace sovir {

// The run's side: called on the worker thread, it only emits queued
// signals to the window and waits on the shared StopControl.
class WindowProgress : public QObject, public Progress {
  Q_OBJECT

 public:
  WindowProgress(TProgressForm& form, StopControl& control) : control_(control) {
    const auto queued = Qt::QueuedConnection;
    connect(this, &WindowProgress::started, &form, &TProgressForm::Started, queued);
    connect(this, &WindowProgress::itemText, &form, &TProgressForm::ItemText, queued);
    connect(this, &WindowProgress::stepped, &form, &TProgressForm::Stepped, queued);
    connect(this, &WindowProgress::grew, &form, &TProgressForm::Grew, queued);
    connect(this, &WindowProgress::finished, &form, &TProgressForm::Finished, queued);
  }

  void Start(const ProgressStart& s) override {
    emit started(ToQ(s.caption), ToQ(s.status), ToQ(s.stopQuestion), ToQ(s.stoppedStatus), s.count,
                 s.closeWhenDone);
  }
  void AddSteps(int steps) override { emit grew(steps); }
  void SetItem(const std::string& label, const std::string& text) override {
    emit itemText(ToQ(label), ToQ(text));
  }
  void Step() override { emit stepped(); }
  bool StopRequested() override { return control_.WaitBetweenItems(); }
  void Synchronize(const std::function<void()>& work) override { RunOnUiThread(work); }
  void Finish(const std::string& status) override { emit finished(ToQ(status)); }

 signals:
  void started(const QString& caption, const QString& status, const QString& stopQuestion,
               const QString& stoppedStatus, int count, bool closeWhenDone);
  void itemText(const QString& label, const QString& text);
  void stepped();
  void grew(int steps);
  void finished(const QString& status);

 private:
  StopControl& control_;
};

TProgressForm::TProgressForm(Work work, QWidget* parent)
    : TSovForm(parent), work_(std::move(work)) {
  setObjectName(QStringLiteral("ProgressForm"));
  SetCloseOnEscape(true);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  items_ = new QFormLayout;
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("bar"));
  bar_->setRange(0, 0);
  stop_ = new QPushButton(QStringLiteral("Остановить"), this);
  stop_->setObjectName(QStringLiteral("STOP"));
  stop_->setDefault(true);
  close_ = new QPushButton(QStringLiteral("Закрыть"), this);
  close_->setObjectName(QStringLiteral("CLOSE"));
  close_->setEnabled(false);
  close_->setAutoDefault(false);
  connect(stop_, &QPushButton::clicked, this, &TProgressForm::StopCommand);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(stop_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addLayout(items_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  resize(480, sizeHint().height());

  progress_ = std::make_unique<WindowProgress>(*this, control_);
  worker_ = std::make_unique<TWorkerThread>([this](TWorkerThread&) { work_(*progress_); });
  connect(worker_.get(), &QThread::finished, this, &TProgressForm::WorkerEnded,
          Qt::QueuedConnection);
}

TProgressForm::~TProgressForm() {
  // A window destroyed with its run still working (the program ends): the
  // run stops at its next item and the worker's destructor waits for it.
  control_.Stop();
  worker_.reset();
}

bool TProgressForm::Run() {
  exec();
  return finished_ && !control_.Stopped();
}

void TProgressForm::showEvent(QShowEvent* event) {
  TSovForm::showEvent(event);
  if (started_) return;
  started_ = running_ = true;
  // After the window is on the screen, so that the run's first reports and
  // questions have it as their frame.
  QTimer::singleShot(0, this, [this] { worker_->start(); });
}

void TProgressForm::Started(const QString& caption, const QString& status,
                            const QString& stopQuestion, const QString& stoppedStatus, int count,
                            bool closeWhenDone) {
  setWindowTitle(caption);
  status_->setText(status);
  stopQuestion_ = stopQuestion;
  stoppedStatus_ = stoppedStatus;
  bar_->setRange(0, std::max(count, 0));
  bar_->setValue(0);
  closeWhenDone_ = closeWhenDone;
}

void TProgressForm::ItemText(const QString& label, const QString& text) {
  int index = labels_.indexOf(label);
  if (index < 0) {
    index = static_cast<int>(labels_.size());
    labels_ << label;
    auto* value = new QLabel(this);
    value->setObjectName(QStringLiteral("item%1").arg(index));
    items_->addRow(label, value);
  }
  if (auto* value = findChild<QLabel*>(QStringLiteral("item%1").arg(index))) value->setText(text);
}

void TProgressForm::Stepped() {
  bar_->setValue(std::min(bar_->value() + 1, bar_->maximum()));
}

void TProgressForm::Grew(int steps) {
  bar_->setMaximum(bar_->maximum() + steps);
}

void TProgressForm::Finished(const QString& status) {
  finished_ = true;
  if (!control_.Stopped()) status_->setText(status);
}

void TProgressForm::StopCommand() {
  if (!running_ || control_.Stopped()) return;
  const bool stopped = control_.AskToStop(FromQ(stopQuestion_));
  // The run may have ended while the question was open: then nothing was
  // stopped.
  if (stopped && !finished_) status_->setText(stoppedStatus_);
}

void TProgressForm::WorkerEnded() {
  running_ = false;
  stop_->hide();
  close_->setEnabled(true);
  close_->setDefault(true);
  close_->setFocus();
  if (closeWhenDone_ || closeRequested_) accept();
}

void TProgressForm::reject() {
  if (running_) {
    StopCommand();
    return;
  }
  TSovForm::reject();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
  if (running_) {
    control_.Stop();
    closeRequested_ = true;
    event->ignore();
    return;
  }
  TSovForm::closeEvent(event);
}

// --- ThrottledProgress ---------------------------------------------------------

void ThrottledProgress::SetItem(const std::string& label, const std::string& text) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](auto& i) { return i.first == label; });
  if (it == items_.end())
    items_.emplace_back(label, text);
  else
    it->second = text;
  Pass(false);
}

void ThrottledProgress::Step() {
  ++steps_;
  Pass(false);
}

void ThrottledProgress::Synchronize(const std::function<void()>& work) {
  Pass(false);
  window_.Synchronize(work);
}

void ThrottledProgress::Finish(const std::string& status) {
  Pass(true);
  window_.Finish(status);
}

void ThrottledProgress::Pass(bool now) {
  const auto t = std::chrono::steady_clock::now();
  if (!now && t - last_ < std::chrono::milliseconds(33)) return;
  last_ = t;
  for (auto& [label, text] : items_) window_.SetItem(label, text);
  items_.clear();
  for (; steps_ > 0; --steps_) window_.Step();
}

}  // namespace sovir

#include "progressform.moc"
