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

  loop_wake_ = new QSocketNotifier(share_->WakeFd(), QSocketNotifier::Read, this);
  connect(loop_wake_, &QSocketNotifier::activated, this, &TForm1::OnLoopWake);
  // One take a frame: the wake is armed again a frame after a take, and what
  // came meanwhile is taken then.
  loop_frame_ = new QTimer(this);
  loop_frame_->setSingleShot(true);
  connect(loop_frame_, &QTimer::timeout, this, [this] {
    bool pending = false;
    {
      std::lock_guard lock(share_->mutex);
      pending = share_->Pending();
    }
    if (pending)
      OnLoopWake();  // the frame timer starts again, the wake stays off
    else
      share_->ArmWake();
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
  if (w_.hold_depth_++ > 0 || !w_.loop_) return;
  w_.share_->mutex.lock();
  if (!w_.taking_) {
    w_.TakeFromLoop();
    w_.ShowTaken();
  }
}

TForm1::LoopHold::~LoopHold() {
  if (--w_.hold_depth_ == 0 && w_.loop_) w_.share_->mutex.unlock();
}

TForm1::LoopRelease::LoopRelease(TForm1& w) : w_(w), depth_(w.hold_depth_) {
  w_.hold_depth_ = 0;
  if (depth_ > 0 && w_.loop_) w_.share_->mutex.unlock();
}

TForm1::LoopRelease::~LoopRelease() {
  w_.hold_depth_ = depth_;
  if (depth_ == 0 || !w_.loop_) return;
  w_.share_->mutex.lock();
  if (!w_.taking_) {
    w_.TakeFromLoop();
    w_.ShowTaken();
  }
}

void TForm1::TakeFromLoop() {
  share_->Take(taken_);
  // The display reads this copy, so the loop need not wait while it draws.
  if (taken_.ticks > 0) view_ = *state_;
}

void TForm1::OnLoopWake() {
  if (taking_) return;
  share_->ClearWake();
  if (hold_depth_ > 0) {  // in a dialog's own event loop, under a handler's hold
    TakeFromLoop();
  } else {
    std::lock_guard lock(share_->mutex);
    TakeFromLoop();
  }
  if (taken_.ticks == 0) return;
  ShowTaken();
  if (!loop_frame_->isActive()) loop_frame_->start(pacer_->FrameMs());
}
