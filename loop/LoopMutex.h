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

 private:
  pthread_mutex_t m_;
  std::atomic<pthread_t> owner_{};
  std::atomic<bool> owned_{false};
};

}  // namespace pidlab
