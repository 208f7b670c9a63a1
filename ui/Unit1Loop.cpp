// The window's side of the loop thread: starting it, holding it for a
// handler's change, and taking what the ticks handed over.
#include "files/DataLog.h"
#include "loop/LoopThread.h"
#include "loop/SafeExit.h"
#include "loop/WindowTickHooks.h"
#include "ui/FramePacer.h"
#include "ui/RealtimeKit.h"
#include "ui/Unit1.h"

using namespace pidlab;

void TForm1::StartLoop() {
  loop_ = std::make_unique<LoopThread>(*state_, *board_, *loop_hooks_, *share_);
  loop_->SetOnHalt([this] {
    if (state_->logging) StopLog(*state_, log_);
  });
  RegisterForExit(loop_.get());
  Timer1 = new SampleTimer(
      *loop_, [this] { OnLoopWake(); }, this);

  // The first tick after a paint wakes the window, which shows it at once;
  // the paint then waits for the end of the frame (FramePacer), and right
  // before it the window takes what the loop added meanwhile and lets the
  // next tick wake it again. One paint a frame, every tick in it.
  loop_wake_ = new QSocketNotifier(share_->WakeFd(), QSocketNotifier::Read, this);
  connect(loop_wake_, &QSocketNotifier::activated, this, &TForm1::OnLoopWake);
  pacer_->SetBeforePaint([this] {
    if (!loop_ || taking_) return;
    share_->ArmWake();
    TakeAndShow();
  });
  // Should a take change nothing that paints, no paint re-arms the wake:
  // this does, two frames later.
  loop_frame_ = new QTimer(this);
  loop_frame_->setSingleShot(true);
  connect(loop_frame_, &QTimer::timeout, this, [this] {
    share_->ArmWake();
    TakeAndShow();
  });

  loop_->WaitUntilRunning();
  if (loop_->GetScheduling() == Scheduling::Normal) {
    AskRealtimeKit(loop_->ThreadId(), kRealtimeKitPriority, this, [this] {
      loop_->NoteScheduling(Scheduling::RealTimeKit);
      ShowScheduling();
    });
  }
  ShowScheduling();
}

void TForm1::ShowScheduling() {
  const QString said = "\nLoop thread: ";
  QString tip = VarBox->toolTip();
  if (const qsizetype at = tip.indexOf(said); at >= 0) tip.truncate(at);
  VarBox->setToolTip(tip + said + QString::fromUtf8(SchedulingText(loop_->GetScheduling())) + ".");
}

TForm1::LoopHold::LoopHold(TForm1& w) : w_(w) {
  if (w_.hold_depth_ > 0 || !w_.loop_) {
    ++w_.hold_depth_;
    return;
  }
  w_.HoldAfterCatchingUp();
}

void TForm1::HoldAfterCatchingUp() {
  // What the ticks left is drawn with the loop running, until a take under
  // the lock finds nothing new: the loop is then held with the window
  // showing every tick before the handler.
  for (;;) {
    share_->mutex.lock();
    if (taking_) break;
    TakeFromLoop();
    if (taken_.ticks == 0) break;
    share_->mutex.unlock();
    ShowTaken();
  }
  ++hold_depth_;
}

void TForm1::CopyFromLoop(const std::function<void(const ControllerState&)>& copy) {
  const LoopMutex::Guard hold(share_->mutex);
  copy(*state_);
}

TForm1::LoopHold::~LoopHold() {
  if (--w_.hold_depth_ == 0 && w_.loop_) w_.share_->mutex.unlock();
}

TForm1::LoopRelease::LoopRelease(TForm1& w) : w_(w), depth_(w.hold_depth_) {
  w_.hold_depth_ = 0;
  if (depth_ > 0 && w_.loop_) w_.share_->mutex.unlock();
}

TForm1::LoopRelease::~LoopRelease() {
  if (depth_ == 0 || !w_.loop_) return;
  w_.HoldAfterCatchingUp();
  w_.hold_depth_ = depth_;
}

void TForm1::TakeFromLoop() {
  share_->Take(taken_);
  // The display reads this copy, so the loop need not wait while it draws.
  if (taken_.ticks > 0) view_ = *state_;
}

void TForm1::OnLoopWake() {
  if (taking_) return;
  share_->ClearWake();
  if (!TakeAndShow()) {
    // Woken for ticks an earlier take had already shown.
    share_->ArmWake();
    TakeAndShow();
    return;
  }
  loop_frame_->start(2 * pacer_->FrameMs());
}

bool TForm1::TakeAndShow() {
  {
    // Also in a dialog's own event loop under a handler's hold.
    const LoopMutex::Guard hold(share_->mutex);
    TakeFromLoop();
  }
  if (taken_.ticks == 0) return false;
  ShowTaken();
  return true;
}
