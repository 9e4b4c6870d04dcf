// The main editor's norming and regime commands on a copy of the demo plan:
// which are enabled on a transition's О line and on an operation's В line;
// "Нормирование операции" runs to its end in the progress window and the
// operation's Е row shows the recomputed Тшт; the automatic regime
// computation for the current transition gives it a regime line (deleted
// before) with S and n; a whole-plan norming stopped after its first
// transition keeps that transition's norms and leaves the others; the
// design master's choice of the regime computation.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <memory>

#include "engine/regimes.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/progressform.h"
#include "gui/sovlistview.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/core/displaylines.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"
#include "workstation/regrun_form.h"

using namespace sovir;
using namespace sovir::test;

namespace {

constexpr uint16_t kFeed = 62, kSpeed = 63, kAuxiliaryTime = 286, kPieceTimeTotal = 279;
constexpr uint16_t kOperationCode = 102, kTransitionKey = 103, kRouteLevel = 1971,
                   kNormTable = 1976;

std::optional<double> StoredReal(const PlanLine* line, uint16_t code) {
  ValueBlock b;
  if (!line || !ReadLineBlock(line, b)) return std::nullopt;
  std::optional<Value> v = FindEntry(b, code);
  if (!v || v->Letter() == 'C') return std::nullopt;
  return RealOf(*v);
}

void Store(PlanLine* line, uint16_t code, const Value& v) {
  ValueBlock b;
  QVERIFY(ReadLineBlock(line, b));
  QVERIFY(SetEntry(b, code, v));
  WriteBackLine(line, b);
}

bool Normable(const PlanLine* transition) {
  const int64_t table = static_cast<int64_t>(StoredReal(transition, kNormTable).value_or(0));
  return table != 0 && table != 65535;
}

PlanLine* OperationOfLine(PlanLine* line) {
  return LineBack(line, kOperationKind, 0);
}

// A cutting transition with a regime program in an operation that gets
// regimes, outside any sub-operation, that has a regime line.
PlanLine* TransitionWithRegime() {
  bool inside = false;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind == kSubOperationBeginKind) inside = true;
    if (l->kind == kSubOperationEndKind || l->kind == kOperationEndKind) inside = false;
    if (l->kind != kTransitionKind || inside) continue;
    PlanLine* op = OperationOfLine(l);
    const int64_t key = static_cast<int64_t>(StoredReal(l, kTransitionKey).value_or(0));
    if (!op ||
        !OperationNeedsRegimes(static_cast<int32_t>(StoredReal(op, kOperationCode).value_or(0))) ||
        !IsCuttingTransition(key))
      continue;
    for (PlanLine* r = l->next; r && r->kind != kTransitionKind && r->kind != kOperationEndKind;
         r = r->next)
      if (r->kind == kRegimeKind) return l;
  }
  return nullptr;
}

PlanLine* RegimeLineOf(PlanLine* transition) {
  for (PlanLine* r = transition->next;
       r && r->kind != kTransitionKind && r->kind != kOperationEndKind && r->kind != kOperationKind;
       r = r->next)
    if (r->kind == kRegimeKind) return r;
  return nullptr;
}

// Waits in the next modal window (the progress window) for "Закрыть",
// keeps its status line and closes it.
void CloseProgressWhenDone(QString& status, bool& stopShown) {
  OnNextModal(
      [&](QWidget* modal) {
        auto* close = Find<QPushButton>(modal, "CLOSE");
        QVERIFY(close);
        QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), 20000);
        status = Find<QLabel>(modal, "status")->text();
        stopShown = !Find<QPushButton>(modal, "STOP")->isHidden();
        QTest::mouseClick(close, Qt::LeftButton);
      },
      20000);
}

}  // namespace

class TstRegNorm : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void commandsEnabledOnTransitionAndOperationLines();
  void normingAnOperationShowsItsNewPieceTime();
  void regimesOfTheCurrentTransitionMakeItsRegimeLine();
  void aTransitionOfASubOperationAsksFirst();
  void aStoppedWholePlanNormingKeepsWhatWasDone();
  void theMasterAsksHowToComputeTheRegimes();

 private:
  TMainEditForm* Editor() const { return form_->MainEditor(); }
  MainEditModel& Model() const { return Editor()->Model(); }
  // The first row of the line with the code.
  int RowOf(const PlanLine* line, uint8_t code) const;
  void SelectRow(int row);
  // The rows as shown (texts and values fields) equal those a list built
  // afresh from the plan has.
  void CheckRowsAsBuilt() const;

  std::unique_ptr<GuiTestEnvironment> env_;
  std::unique_ptr<TMainForm> form_;
  QString demoDb_, demoPlans_;
};

void TstRegNorm::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstRegNorm::init() {
  env_->Reset();
  env_->ClearRegistry();
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demoDb_ + "/"));
  const QString plans = env_->Path("plans");
  QDir(plans).removeRecursively();
  QVERIFY(CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"));
  form_ = std::make_unique<TMainForm>();
  form_->resize(1200, 700);
  form_->Start({});
  QVERIFY(ShowActive(form_.get()));
  QVERIFY(OpenPlan(env_->NativePath("plans"), kDemoPlan, false));
  // The design master's first step, the common data, ends at once.
  QVERIFY(form_->CommonData() && form_->CommonData()->RequestClose());
  QVERIFY(Editor());
  form_->ShowMainEditor(true, false);
  QVERIFY(Plan().options.norming != 0 && Plan().options.regimes != 0);
}

void TstRegNorm::cleanup() {
  env_->dialogs.defaultAnswer = Answer::No;
  env_->dialogs.answers.clear();
  form_.reset();
  QVERIFY(!Plan().open);
}

void TstRegNorm::cleanupTestCase() {
  env_.reset();
}

int TstRegNorm::RowOf(const PlanLine* line, uint8_t code) const {
  for (int r = 0; r < Model().RowCount(); ++r)
    if (Model().RowItem(r).code == code && Model().RowItem(r).line == line) return r;
  return -1;
}

void TstRegNorm::SelectRow(int row) {
  QVERIFY(row >= 0);
  Editor()->List()->setCurrentItem(Editor()->List()->topLevelItem(row));
  QCOMPARE(Model().CurrentRow(), row);
}

void TstRegNorm::CheckRowsAsBuilt() const {
  MainEditModel fresh;
  fresh.SetTextColumn(Model().TextColumn());
  fresh.Build();
  QCOMPARE(Model().RowCount(), fresh.RowCount());
  TSovListView* list = Editor()->List();
  QCOMPARE(list->topLevelItemCount(), fresh.RowCount());
  for (int r = 0; r < fresh.RowCount(); ++r) {
    const QString expected = ToQ(fresh.RowItem(r).text);
    QCOMPARE(ToQ(Model().RowItem(r).text), expected);
    QCOMPARE(ToQ(Model().RowItem(r).values), ToQ(fresh.RowItem(r).values));
    QVERIFY2(list->topLevelItem(r)->text(1).endsWith(expected), qPrintable(expected));
  }
}

void TstRegNorm::commandsEnabledOnTransitionAndOperationLines() {
  PlanLine* transition = nullptr;
  for (PlanLine* l = Plan().first; l && !transition; l = l->next)
    if (l->kind == kTransitionKind && StoredReal(l, kTransitionKey).value_or(0) != 0 &&
        StoredReal(l, kRouteLevel).value_or(0) == 0)
      transition = l;
  QVERIFY(transition);
  using C = MainEditCommand;
  struct Case {
    C command;
    bool onTransition, onOperation;
  };
  const Case cases[] = {
      {C::NormPhAction, true, false},    {C::NormOpAction, true, true},
      {C::NormAllAction, true, true},    {C::RegPhAutoAction, true, false},
      {C::RegPhKorrAction, true, false}, {C::RegOpAutoAction, true, true},
      {C::RegAllAutoAction, true, true}, {C::RegAllKorrAction, true, true},
      {C::RegContAction, false, false},
  };
  const int rows[] = {RowOf(transition, kCodeTransition),
                      RowOf(OperationOfLine(transition), kCodeOperation)};
  for (int which = 0; which < 2; ++which) {
    SelectRow(rows[which]);
    for (const Case& c : cases) {
      const bool expected = which == 0 ? c.onTransition : c.onOperation;
      QVERIFY2(Editor()->Action(c.command)->isEnabled() == expected,
               qPrintable(QString("command %1 on %2").arg(int(c.command)).arg(which ? "В" : "О")));
    }
  }
  // Norming off: none of the norming commands.
  Plan().options.norming = 0;
  Editor()->UpdateCommands();
  for (C c : {C::NormPhAction, C::NormOpAction, C::NormAllAction})
    QVERIFY(!Editor()->Action(c)->isEnabled());
  QVERIFY(Editor()->Action(C::RegOpAutoAction)->isEnabled());
}

void TstRegNorm::normingAnOperationShowsItsNewPieceTime() {
  PlanLine* operation = nullptr;
  for (PlanLine* l = Plan().first; l && !operation; l = l->next)
    if (l->kind == kTransitionKind && Normable(l)) operation = OperationOfLine(l);
  QVERIFY(operation);
  // A piece time no computation gives, shown before the run.
  Store(operation, kPieceTimeTotal, Value::Real(4321));
  Model().RebuildOperationValues(operation);
  Editor()->RefreshRows();
  const int normRow = RowOf(operation, kCodeNorms);
  QVERIFY(normRow >= 0);
  QVERIFY(Editor()->RowText(normRow).contains("4321"));

  SelectRow(RowOf(operation, kCodeOperation));
  QString status;
  bool stopShown = true;
  CloseProgressWhenDone(status, stopShown);
  Editor()->Action(MainEditCommand::NormOpAction)->trigger();
  QCOMPARE(status, QStringLiteral("Нормирование завершено"));
  QVERIFY(!stopShown);
  const std::optional<double> piece = StoredReal(operation, kPieceTimeTotal);
  QVERIFY(piece && *piece != 4321);
  QVERIFY(!Editor()->RowText(RowOf(operation, kCodeNorms)).contains("4321"));
  CheckRowsAsBuilt();
  QVERIFY(Plan().modified);
}

void TstRegNorm::regimesOfTheCurrentTransitionMakeItsRegimeLine() {
  PlanLine* transition = TransitionWithRegime();
  QVERIFY(transition);
  PlanLine* regime = RegimeLineOf(transition);
  Model().RemoveLines(regime, regime);
  Editor()->RefreshRows();
  QVERIFY(!RegimeLineOf(transition));

  SelectRow(RowOf(transition, kCodeTransition));
  QString status;
  bool stopShown = true;
  CloseProgressWhenDone(status, stopShown);
  Editor()->Action(MainEditCommand::RegPhAutoAction)->trigger();
  QCOMPARE(status, QStringLiteral("Расчёт режимов резания завершён"));
  QVERIFY(env_->ErrorTexts().isEmpty());

  regime = RegimeLineOf(transition);
  QVERIFY(regime);
  QVERIFY(StoredReal(regime, kFeed).value_or(0) > 0);
  QVERIFY(StoredReal(regime, kSpeed).value_or(0) > 0);
  QVERIFY(RowOf(regime, kCodeRegimes) > RowOf(transition, kCodeTransition));
  CheckRowsAsBuilt();
}

// The regimes of a transition inside a sub-operation are those of the
// whole sub-operation, after a question: No closes the window by itself
// and computes nothing, Yes runs to the end.
void TstRegNorm::aTransitionOfASubOperationAsksFirst() {
  std::vector<PlanLine*> inside;
  bool in = false;
  for (PlanLine* l = Plan().first; l && (inside.empty() || in); l = l->next) {
    if (l->kind == kSubOperationBeginKind) in = true;
    if (l->kind == kSubOperationEndKind) in = false;
    const int64_t key = static_cast<int64_t>(StoredReal(l, kTransitionKey).value_or(0));
    if (in && l->kind == kTransitionKind && RegimeLineOf(l) && IsCuttingTransition(key))
      inside.push_back(l);
  }
  QVERIFY(!inside.empty());
  for (PlanLine* t : inside) {
    Store(RegimeLineOf(t), kSpeed, Value::Real(0.5));
    Model().RebuildTransition(t);
  }
  Editor()->RefreshRows();
  SelectRow(RowOf(inside.back(), kCodeTransition));

  struct Case {
    Answer answer;
    bool computed;
  };
  for (const Case& c : {Case{Answer::No, false}, Case{Answer::Yes, true}}) {
    env_->Reset();
    env_->dialogs.answers = {c.answer};
    bool leftOpen = false;
    QString status;
    bool stopShown = true;
    if (c.computed) {
      CloseProgressWhenDone(status, stopShown);
    } else {
      // Closed here only when it stays open.
      OnNextModal(
          [&](QWidget* modal) {
            leftOpen = !QTest::qWaitFor([&] { return !modal->isVisible(); }, 3000);
            if (leftOpen) Find<QPushButton>(modal, "CLOSE")->click();
          },
          500);
    }
    Editor()->Action(MainEditCommand::RegPhAutoAction)->trigger();
    if (!c.computed) QTest::qWait(600);  // the watch above has ended
    QVERIFY(!leftOpen);
    QVERIFY(env_->ShownTexts().join('\n').contains("Переход входит в субоперацию"));
    QCOMPARE(status, c.computed ? QStringLiteral("Расчёт режимов резания завершён") : QString());
    // No leaves every regime as it was; Yes computes the sub-operation.
    const bool changed = std::any_of(inside.begin(), inside.end(), [](PlanLine* t) {
      return StoredReal(RegimeLineOf(t), kSpeed).value_or(0) != 0.5;
    });
    QCOMPARE(changed, c.computed);
  }
  CheckRowsAsBuilt();
}

void TstRegNorm::aStoppedWholePlanNormingKeepsWhatWasDone() {
  // Every transition's Тв set to a value no norm gives.
  std::vector<PlanLine*> transitions;
  for (PlanLine* l = Plan().first; l; l = l->next)
    if (l->kind == kTransitionKind) {
      transitions.push_back(l);
      Store(l, kAuxiliaryTime, Value::Real(999));
    }
  QVERIFY(transitions.size() > 2);
  QVERIFY(Normable(transitions.front()));
  Model().Build();
  Editor()->RefreshRows();

  // "Остановить" as soon as the list shows the first transition done; Yes
  // to the question.
  QString stoppedWith;
  auto hook = connect(Editor()->List()->model(), &QAbstractItemModel::rowsInserted, this, [&] {
    if (!stoppedWith.isEmpty()) return;
    auto* progress = qobject_cast<TProgressForm*>(QApplication::activeModalWidget());
    if (!progress) return;
    env_->dialogs.answers.push_back(Answer::Yes);
    progress->StopCommand();
    stoppedWith = Find<QLabel>(progress, "status")->text();
  });
  QString status;
  bool stopShown = true;
  CloseProgressWhenDone(status, stopShown);
  Editor()->Action(MainEditCommand::NormAllAction)->trigger();
  disconnect(hook);
  QCOMPARE(stoppedWith, QStringLiteral("Нормирование прервано пользователем"));
  QCOMPARE(status, stoppedWith);
  QVERIFY(env_->dialogs.answers.empty());

  QVERIFY(StoredReal(transitions.front(), kAuxiliaryTime).value_or(999) != 999);
  for (size_t i = 1; i < transitions.size(); ++i)
    QCOMPARE(StoredReal(transitions[i], kAuxiliaryTime).value_or(0), 999.0);
  CheckRowsAsBuilt();
  // The values field of the transitions' rows.
  auto values = [&](PlanLine* t) { return ToQ(Model().RowItem(RowOf(t, kCodeTransition)).values); };
  QVERIFY2(!values(transitions.front()).contains(" 999 "), qPrintable(values(transitions.front())));
  QVERIFY2(values(transitions.back()).contains(" 999 "), qPrintable(values(transitions.back())));
}

void TstRegNorm::theMasterAsksHowToComputeTheRegimes() {
  PlanLine* transition = TransitionWithRegime();
  QVERIFY(transition);
  PlanLine* regime = RegimeLineOf(transition);
  Store(regime, kSpeed, Value::Real(0.5));

  // "Отменить": nothing is computed.
  QString question;
  OnNextModal([&](QWidget* modal) {
    question = modal->findChildren<QLabel*>().value(0)->text();
    QVERIFY(Find<QRadioButton>(modal, "AutoRadio")->isChecked());
    QTest::mouseClick(Find<QPushButton>(modal, "CANCEL"), Qt::LeftButton);
  });
  QVERIFY(form_->RunAutomaticComputations(false, true, true));
  QCOMPARE(question, QStringLiteral("Выберите способ расчёта режимов обработки для техпроцесса"));
  QCOMPARE(StoredReal(regime, kSpeed).value_or(0), 0.5);

  // A transition the regime run passes over (the set-up) has its time from
  // the norming of the whole plan that follows the regimes.
  PlanLine* setUp = nullptr;
  for (PlanLine* l = Plan().first; l && !setUp; l = l->next) {
    const int64_t key = static_cast<int64_t>(StoredReal(l, kTransitionKey).value_or(0));
    if (l->kind == kTransitionKind && key != 0 && !IsCuttingTransition(key) &&
        StoredReal(l, kAuxiliaryTime).value_or(0) > 0)
      setUp = l;
  }
  QVERIFY(setUp);
  Store(setUp, kAuxiliaryTime, Value::Real(999));

  // "Рассчитать" with the automatic computation preset: the whole plan's
  // regimes, then its norming, each progress window to its end.
  QString status, normStatus;
  bool stopShown = true, normStopShown = true;
  OnNextModal([&](QWidget* modal) {
    auto* ok = Find<QPushButton>(modal, "OK");
    QCOMPARE(ok->text(), QStringLiteral("Рассчитать"));
    OnNextModal(
        [&](QWidget* progress) {
          auto* close = Find<QPushButton>(progress, "CLOSE");
          QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), 20000);
          status = Find<QLabel>(progress, "status")->text();
          stopShown = !Find<QPushButton>(progress, "STOP")->isHidden();
          CloseProgressWhenDone(normStatus, normStopShown);
          QTest::mouseClick(close, Qt::LeftButton);
        },
        20000);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  QVERIFY(form_->RunAutomaticComputations(false, true, true));
  QCOMPARE(status, QStringLiteral("Расчёт режимов резания завершён"));
  QCOMPARE(normStatus, QStringLiteral("Нормирование завершено"));
  QVERIFY(StoredReal(regime, kSpeed).value_or(0) > 0.5);
  const double setUpTime = StoredReal(setUp, kAuxiliaryTime).value_or(0);
  QVERIFY2(setUpTime > 0 && setUpTime != 999, qPrintable(QString::number(setUpTime)));
  CheckRowsAsBuilt();
}

QTEST_MAIN(TstRegNorm)
#include "tst_regnorm.moc"
