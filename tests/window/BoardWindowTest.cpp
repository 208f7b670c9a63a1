// The real window on the real native drivers, with the virtual board at the
// other end of the USB seam: the loop closes through the board path, the
// status follows an unplug and a retry, and the tick never waits on USB.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "WindowFixture.h"
#include "board/usb/UsbBoardDriver.h"
#include "board/usb/VirtualBoard.h"

using namespace pidlab;
using namespace std::chrono_literals;
using usb::VirtualBoard;

namespace {

struct BoardKind {
  VirtualBoard::Model model;
  const char* board_name;  // as the program names it
  std::unique_ptr<usb::UsbBoardDriver> (*make)(std::shared_ptr<usb::UsbTransport>, usb::DriverTiming);
};

void PrintTo(const BoardKind& k, std::ostream* os) {
  *os << k.board_name;
}

const BoardKind kBoards[] = {
    {VirtualBoard::Model::K8055, "VM110", &usb::MakeK8055Driver},
    {VirtualBoard::Model::VM167, "VM167", &usb::MakeVM167Driver},
};

// A process quick enough to settle in seconds: km = 1, lags 0.5 s and 0.2 s.
constexpr usb::VirtualProcess kQuickProcess = {.km = 1, .T1 = 0.5, .T2 = 0.2, .tau = 0};

// The window as the program builds it, on a driver whose far end is virtual.
struct BoardWindow {
  std::shared_ptr<VirtualBoard> board;
  std::unique_ptr<TestForm> form;

  explicit BoardWindow(const BoardKind& kind, std::shared_ptr<VirtualBoard> b) : board(std::move(b)) {
    ProgramVariant v = VariantForBoard(kind.board_name);
    v.decimal_sep = '.';
    form = std::make_unique<TestForm>(kind.make(board, {}), v);
    form->Timer1->Stop();  // each test decides how the ticks run
    form->show();
  }
  TestForm* operator->() { return form.get(); }
  ControllerState& s() { return form->State(); }
  void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  void Apply(QLineEdit* field, QPushButton* button, const char* text) {
    Type(field, text);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The field as drawn, without the focus's blinking cursor.
  QImage Shown(QLineEdit* field) {
    field->clearFocus();
    return field->grab().toImage();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) form->Timer1Timer();
  }
  // Ticks until one has read the board afresh (after an open the loop holds
  // until then, and a tick may find the newest reading a little old).
  bool FreshTick() {
    return WaitFor([&] {
      Ticks(1);
      return !s().board_held;
    });
  }
  void DoubleClick(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    QTest::mouseDClick(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
  }
  // Waits with the event loop running (timers, the status watch); the limit
  // only ends a test that has already failed.
  bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
};

class BoardWindowTest : public ::testing::TestWithParam<BoardKind> {};

TEST_P(BoardWindowTest, LoopClosesThroughTheBoardAndSettlesAtTheReference) {
  BoardWindow w(GetParam(), VirtualBoard::Make(GetParam().model, kQuickProcess));
  ASSERT_EQ(w->InitEdit->text(), "Ok!");
  ASSERT_FALSE(w.s().Simulation) << "the board path, not the simulator";
  // A PI controller whose zero cancels the slower lag; the sampling timer
  // runs for real at h = 10 ms, as the operator would set it.
  w.Apply(w->KEdit, w->KButton, "1");
  w.Apply(w->TiEdit, w->TiButton, "0.5");
  w.Apply(w->TdEdit, w->TdButton, "0");
  w.Apply(w->refEdit, w->refButton, "2");
  w.Apply(w->hEdit, w->hButton, "0.01");
  ASSERT_EQ(w->Timer1->IntervalMs(), 10);

  // Settled: within 2 counts of an 8-bit converter, for half a second on end.
  auto inside_since = std::chrono::steady_clock::now();
  bool settled = w.WaitFor([&] {
    const auto now = std::chrono::steady_clock::now();
    if (std::fabs(w.s().y_f - 2.0) > 0.04) inside_since = now;
    return now - inside_since > 500ms;
  });
  w->Timer1->Stop();
  EXPECT_TRUE(settled) << "y_f " << w.s().y_f;
  // The process gain is 1, so the board's output holds about 2 V = 102 counts.
  EXPECT_NEAR(w.board->OutputCount(), 102, 4);
  EXPECT_TRUE(w->yEdit->text().startsWith("y = 1.9") || w->yEdit->text().startsWith("y = 2"))
      << w->yEdit->text().toStdString();
}

TEST_P(BoardWindowTest, UnplugShowsNotOkAndReplugRecoversWithOrWithoutADoubleClick) {
  BoardWindow w(GetParam(), VirtualBoard::Make(GetParam().model));
  w.board->HoldInputs(VirtualBoard::Counts{100, 50, 0, 0, 0});
  w.DoubleClick(w->InitEdit);  // open again so the held counts are read at once
  ASSERT_EQ(w->InitEdit->text(), "Ok!");
  ASSERT_TRUE(w.FreshTick());
  EXPECT_GT(w.s().y_f, 0.0);
  const QImage ok = w.Shown(w->InitEdit);

  w.board->Unplug();
  ASSERT_TRUE(w.WaitFor([&] { return w->InitEdit->text().startsWith("Not ok!"); }));
  EXPECT_EQ(w->InitEdit->text(), "Not ok! (connection lost: the loop holds; reconnecting…)");
  EXPECT_EQ(w->InitEdit->cursorPosition(), 0) << "the start of the text is the part in view";
  EXPECT_NE(w.Shown(w->InitEdit), ok) << "the field must show the change";
  EXPECT_TRUE(w->InitEdit->toolTip().contains("connection lost")) << "the reason is read in the tooltip";
  const double held = w.s().y_f;
  w.Ticks(3);  // the loop runs on and holds: no zeros read as a measurement
  EXPECT_EQ(w.s().y_f, held);
  EXPECT_TRUE(w.s().board_held);

  w.DoubleClick(w->InitEdit);  // still out
  EXPECT_EQ(w->InitEdit->text(), "Not ok! (no board found: the loop holds until one answers)");

  // Back by itself: the driver keeps looking for the board.
  w.board->Plug();
  ASSERT_TRUE(w.WaitFor([&] { return w->InitEdit->text() == "Ok!"; }));
  EXPECT_TRUE(w.FreshTick());

  // And at once with a double click.
  w.board->Unplug();
  ASSERT_TRUE(w.WaitFor([&] { return w->InitEdit->text().startsWith("Not ok! (connection lost"); }));
  w.board->Plug();
  w.DoubleClick(w->InitEdit);
  EXPECT_EQ(w->InitEdit->text(), "Ok!");
  ASSERT_TRUE(w.FreshTick());
  EXPECT_GT(w.s().y_f, 0.0);
  // The watch agrees and leaves it so.
  QTest::qWait(300);
  EXPECT_EQ(w->InitEdit->text(), "Ok!");
  EXPECT_EQ(w.Shown(w->InitEdit), ok) << "drawn as at first";
}

TEST_P(BoardWindowTest, NoPermissionAtStartUpSaysSo) {
  auto board = VirtualBoard::Make(GetParam().model);
  board->DenyAccess(true);
  BoardWindow w(GetParam(), board);
  EXPECT_EQ(w->InitEdit->text(), "Not ok! (no permission: see man pidlab)");
  EXPECT_EQ(w->InitEdit->cursorPosition(), 0);
  board->DenyAccess(false);
  w.DoubleClick(w->InitEdit);
  EXPECT_EQ(w->InitEdit->text(), "Ok!");
}

TEST_P(BoardWindowTest, TickReturnsWhileTheBoardIsStillInItsLatency) {
  BoardWindow w(GetParam(), VirtualBoard::Make(GetParam().model));
  w.board->SetLatency(80ms);  // below the driver's transfer timeout, far above a tick's cost
  // Manual mode at 4 V: the tick writes count trunc(4 * 255 * 0.2) = 204.
  // (Switching manual on takes the present u, so the value comes after.)
  w->ManualBox->setChecked(true);
  w.Apply(w->umanEdit, w->uButton, "4");
  ASSERT_TRUE(w.FreshTick());  // its count goes out: the first after the open's read
  EXPECT_NE(w.board->OutputCount(), 204) << "the tick waited for the packet to arrive";
  EXPECT_TRUE(w.WaitFor([&] { return w.board->OutputCount() == 204; }));
}

TEST_P(BoardWindowTest, ClosingTheWindowSetsTheOutputToZero) {
  BoardWindow w(GetParam(), VirtualBoard::Make(GetParam().model));
  w->ManualBox->setChecked(true);
  w.Apply(w->umanEdit, w->uButton, "5");
  ASSERT_TRUE(w.FreshTick());
  ASSERT_TRUE(w.WaitFor([&] { return w.board->OutputCount() == 255; }));
  w.form.reset();
  EXPECT_EQ(w.board->OutputCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardWindowTest, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return std::string(info.param.board_name); });

}  // namespace
