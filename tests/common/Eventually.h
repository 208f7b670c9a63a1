#pragma once
// Waits for something another thread does. The limit only ends a test that
// has already failed; a loaded machine never gets near it.

#include <chrono>
#include <functional>
#include <thread>

inline bool Eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
