/*
 * Wraps a pthread mutex and records which thread holds it: lock stores the owner after acquiring,
 * and unlock clears the flag before releasing.
 */
#include "loop/LoopMutex.h"

namespace pidlab {

LoopMutex::LoopMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Where the system has no priority inheritance the mutex is a plain one.
  if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0)
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
  pthread_mutex_init(&m_, &attr);
  pthread_mutexattr_destroy(&attr);
}

LoopMutex::~LoopMutex() {
  pthread_mutex_destroy(&m_);
}

void LoopMutex::lock() {
  pthread_mutex_lock(&m_);
  owner_.store(pthread_self(), std::memory_order_relaxed);
  // owned_ is stored last, with release, so a reader that sees true also sees this owner.
  owned_.store(true, std::memory_order_release);
}

void LoopMutex::unlock() {
  owned_.store(false, std::memory_order_release);
  pthread_mutex_unlock(&m_);
}

bool LoopMutex::HeldByThisThread() const {
  return owned_.load(std::memory_order_acquire) &&
         pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self());
}

}  // namespace pidlab
