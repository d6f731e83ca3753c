// Tasks on Win32 threads.
#include "workers.h"

#include <vector>
#include <windows.h>

namespace {

// Threads share one Pool on RunWorkers' stack and draw task indexes from its counter until count
// is reached, while the calling thread waits for them all and calls waiting() at each timeout.
struct Pool {
  const std::function<void(size_t)>* task;
  size_t count;
  volatile LONG next;
};

DWORD WINAPI Work(LPVOID parameter) {
  Pool* pool = (Pool*)parameter;
  for (;;) {
    // The increment returns the new value: the first caller turns next from 0 to 1 and takes task
    // 0, and no two threads draw the same index.
    size_t i = (size_t)InterlockedIncrement(&pool->next) - 1;
    if (i >= pool->count) return 0;
    (*pool->task)(i);
  }
}

}  // namespace

unsigned ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}

void RunWorkers(unsigned threads, size_t count, const std::function<void(size_t)>& task,
                const std::function<void()>& waiting) {
  Pool pool = {&task, count, 0};
  if (threads > count) threads = (unsigned)count;
  // WaitForMultipleObjects waits for at most 64 handles.
  if (threads > MAXIMUM_WAIT_OBJECTS) threads = MAXIMUM_WAIT_OBJECTS;
  std::vector<HANDLE> handles;
  for (unsigned t = 0; t < threads; t++) {
    HANDLE thread = CreateThread(0, 0, Work, &pool, 0, 0);
    if (thread) handles.push_back(thread);
  }
  if (handles.empty()) Work(&pool);   // no thread to be had: on this one
  // The wait rejects zero handles, so it is skipped when this thread ran the tasks itself.
  while (!handles.empty() &&
         WaitForMultipleObjects((DWORD)handles.size(), handles.data(), TRUE, 100) == WAIT_TIMEOUT)
    waiting();
  for (HANDLE thread : handles) CloseHandle(thread);
  waiting();
}
