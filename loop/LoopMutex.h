#pragma once
// The mutex between the loop thread and the window: a POSIX mutex with
// priority inheritance, so that a window thread at normal priority that holds
// it for a handler's change runs at the loop's priority until it lets go,
// and a busy machine cannot hold the loop out through it. It knows its owner,
// so that the exit path can tell whether the thread that ends the program
// already holds it.

#include <pthread.h>

#include <atomic>

namespace pidlab {

class LoopMutex {
 public:
  LoopMutex();
  ~LoopMutex();
  LoopMutex(const LoopMutex&) = delete;
  LoopMutex& operator=(const LoopMutex&) = delete;

  void lock();
  void unlock();
  bool HeldByThisThread() const;

  // Holds the mutex for a scope unless this thread holds it already (a tick
  // served from inside a handler, a halt from a fatal error in one).
  class Guard {
   public:
    explicit Guard(LoopMutex& m) : m_(m), locked_(!m.HeldByThisThread()) {
      if (locked_) m_.lock();
    }
    ~Guard() {
      if (locked_) m_.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    LoopMutex& m_;
    const bool locked_;
  };

 private:
  pthread_mutex_t m_;
  std::atomic<pthread_t> owner_{};
  std::atomic<bool> owned_{false};
};

}  // namespace pidlab
