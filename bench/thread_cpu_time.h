#pragma once

// CPU time of the calling thread: what a frame costs the UI thread, which a
// machine loaded by other work blurs far less than wall time.
#include <ctime>

inline double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time of every thread of the process: with threadCpuMs on the UI
// thread, what its workers spent.
inline double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
