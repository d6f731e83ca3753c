// Tasks on std::thread.
#include "workers.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

unsigned ProcessorCount() {
  unsigned count = std::thread::hardware_concurrency();
  return count ? count : 1;
}

void RunWorkers(unsigned threads, size_t count, const std::function<void(size_t)>& task,
                const std::function<void()>& waiting) {
  std::atomic<size_t> next{0};
  std::atomic<unsigned> running{0};
  auto work = [&] {
    for (size_t i; (i = next++) < count;) task(i);
    running--;
  };
  if (threads > count) threads = (unsigned)count;
  std::vector<std::thread> pool;
  running = threads;
  for (unsigned t = 0; t < threads; t++) pool.emplace_back(work);
  while (running > 0) {
    waiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (std::thread& thread : pool) thread.join();
  waiting();
}
