// Tasks on std::thread.
#include "workers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

unsigned ProcessorCount() {
  unsigned count = std::thread::hardware_concurrency();
  return count ? count : 1;
}

void RunWorkers(unsigned threads, size_t count, const std::function<void(size_t)>& task,
                const std::function<void()>& waiting) {
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = 0;   // under mutex
  auto work = [&] {
    for (size_t i; (i = next++) < count;) task(i);
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) finished.notify_one();
  };
  if (threads > count) threads = (unsigned)count;
  std::vector<std::thread> pool;
  // Room first: a pool that grew while threads ran could fail, and a
  // running thread destroyed unjoined ends the program.
  pool.reserve(threads);
  running = threads;
  for (unsigned t = 0; t < threads; t++) {
    try {
      pool.emplace_back(work);
    } catch (const std::exception&) {
      // No more threads to be had (a memory limit: the system's refusal,
      // or no memory for the thread's state): the ones there are do all
      // the tasks, and with none this one does.
      std::lock_guard<std::mutex> lock(mutex);
      running -= threads - t;
      break;
    }
  }
  if (pool.empty()) {
    running = 1;
    work();
  }
  // Woken by the last thread to finish, not at the next tenth of a second.
  std::unique_lock<std::mutex> lock(mutex);
  while (running > 0) {
    lock.unlock();
    waiting();
    lock.lock();
    finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; });
  }
  lock.unlock();
  for (std::thread& thread : pool) thread.join();
  waiting();
}
