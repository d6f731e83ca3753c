// Running independent tasks on several threads, one file per system:
// std::thread on POSIX (workers_posix.cpp); Win32 threads in ksfx.exe
// (workers_win32.cpp), whose compiler's default thread model gives no
// std::thread.
#pragma once

#include <cstddef>
#include <functional>

// The number of processors, at least 1.
unsigned ProcessorCount();

// Runs task(0) ... task(count - 1), each once, on up to threads threads,
// taking the tasks in index order as threads fall free. Meanwhile the
// calling thread calls waiting() about ten times a second (and once at
// the end). Tasks must not touch shared state but through atomics.
void RunWorkers(unsigned threads, size_t count, const std::function<void(size_t)>& task,
                const std::function<void()>& waiting);
