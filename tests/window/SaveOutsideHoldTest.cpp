// Save Pars and Save ST write their files with the loop running: a write
// that waits (a slow disk, a network folder; here a pipe nobody reads yet)
// does not hold the loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>

#include "WindowFixture.h"
#include "loop/LoopThread.h"

namespace {

// Reads the pipe once the loop has served `ticks` more ticks, or after a
// long wait when it does not; says which.
class LateReader {
 public:
  LateReader(TestForm& form, const std::string& pipe, uint64_t ticks)
      : thread_([this, &form, pipe, ticks] {
          const uint64_t base = form.Loop().ServedTicks();
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (form.Loop().ServedTicks() < base + ticks && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          ticked_ = form.Loop().ServedTicks() >= base + ticks;
          if (std::FILE* f = std::fopen(pipe.c_str(), "r")) {
            while (std::fgetc(f) != EOF) ++read_;
            std::fclose(f);
          }
        }) {}
  // Whether the loop ticked while the write waited, and the bytes read.
  std::pair<bool, long> Finish() {
    thread_.join();
    return {ticked_, read_};
  }

 private:
  bool ticked_ = false;
  long read_ = 0;
  std::thread thread_;
};

TEST(SaveOutsideHold, SaveParsAndSaveStWriteWhileTheLoopTicks) {
  Window w;
  w->SimuBox->setChecked(true);
  w.Click(w->StartTestButton);
  w.Ticks(20);
  w.Click(w->StopTestButton);
  w->Timer1->HoldSchedule(false);
  w->Timer1->Start(0.005);

  QTemporaryDir dir;
  for (QPushButton* save : {w->SaveParButton, w->SaveStepTestButton}) {
    SCOPED_TRACE(save->text().toStdString());
    const QString pipe = dir.filePath(save->objectName());
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    w->file_answers = {pipe};
    LateReader reader(*w.form, pipe.toStdString(), 100);
    w.Click(save);  // returns once the reader has taken the file
    const auto [ticked, bytes] = reader.Finish();
    EXPECT_TRUE(ticked) << "the loop was held while the file was written";
    EXPECT_GT(bytes, 20);
    EXPECT_TRUE(w->messages.empty());
  }
  w->Timer1->HoldSchedule(true);
}

}  // namespace
