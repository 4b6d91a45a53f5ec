/*
 * Collects up to 64 return addresses with backtrace and turns them into text; deeper frames are
 * cut off.
 */
#include "utils/stack_trace.h"

#include <QStringList>

#include <execinfo.h>

#include <cstdlib>
#include <memory>

QString StackTrace::current() {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  // The pointers and their texts share one malloc block, so one free releases both.
  const std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
  if (!symbols) return {};
  QStringList lines;
  // The first frame is this function.
  for (int i = 1; i < count; ++i) lines << QString::fromLocal8Bit(symbols.get()[i]);
  return lines.join(u'\n');
}
