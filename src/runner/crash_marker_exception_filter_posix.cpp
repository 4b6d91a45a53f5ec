/*
 * Records where the process died in a small JSON file, then lets the signal take its former
 * course. The work is split in two: configure() and refreshModules() do what may allocate,
 * encoding the path and listing the modules, and publish each result through an atomic index. The
 * handler then works from those tables, a text buffer on its stack and plain system calls. Code
 * reached from the handler must stay free of allocation, locks and Qt calls, since the signal may
 * have interrupted any of them halfway.
 */
#include "runner/crash_marker_exception_filter.h"

#include <QFile>

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kNameCapacity = 256;
constexpr std::size_t kModuleCapacity = 512;
constexpr std::size_t kMarkerCapacity = 2048;

// Addresses from start up to, but not including, end; the name is cut to 255 bytes so that its
// terminator fits.
struct Module {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  char name[kNameCapacity] = {};
};

// Written on the UI thread before the handlers can need them, read by a
// handler on whichever thread failed. The path and the module table are
// double-buffered, so a handler never sees one half written.
struct MarkerPath {
  char text[kPathCapacity] = {};
};
std::array<MarkerPath, 2> gPaths;
// Index of the buffer in use; -1 until the first publish().
std::atomic<int> gCurrentPath{-1};

struct ModuleTable {
  std::array<Module, kModuleCapacity> modules;
  std::size_t count = 0;
};
std::array<ModuleTable, 2> gModuleTables;
std::atomic<int> gCurrentModules{-1};

// The actions replaced by installHandlers(), at the same index as their signal in kFatalSignals.
std::array<struct sigaction, kFatalSignals.size()> gPrevious;
std::atomic<bool> gInstalled{false};
// Static because the kernel keeps using this memory after sigaltstack() returns.
alignas(16) char gAlternateStack[64 * 1024];

// A fixed-size text that only appends; what does not fit is dropped.
class MarkerText {
 public:
  void append(const char* text) {
    while (*text != '\0') appendChar(*text++);
  }
  void appendChar(char c) {
    // The last byte is never written and stays zero, so data() is terminated even when the text is
    // full: 2047 characters at most.
    if (_size + 1 < sizeof(_text)) _text[_size++] = c;
  }
  void appendHex(std::uintptr_t value) {
    append("0x");
    char digits[2 * sizeof(value)];
    std::size_t count = 0;
    do {
      // Digits come out lowest first and are then appended backwards. The do loop gives zero its
      // one digit: 0 becomes "0x0", 11 becomes "0xb".
      digits[count++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (count > 0) appendChar(digits[--count]);
  }
  // Pads with zeros up to width, as 7 with width 2 gives "07"; a longer number is not cut. The
  // value must not be negative, since the remainder would then yield no digit.
  void appendDecimal(long value, int width) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = char('0' + value % 10);
      value /= 10;
    } while (value != 0 && count < 24);
    while (count < width) digits[count++] = '0';
    while (count > 0) appendChar(digits[--count]);
  }
  // A JSON string: a module's file name may hold quotes or backslashes.
  void appendJsonString(const char* text) {
    appendChar('"');
    for (; *text != '\0'; ++text) {
      const auto c = static_cast<unsigned char>(*text);
      if (c == '"' || c == '\\') {
        appendChar('\\');
        appendChar(char(c));
      } else if (c < 0x20) {
        append("\\u00");
        appendChar("0123456789abcdef"[c >> 4]);
        appendChar("0123456789abcdef"[c & 0xF]);
      } else {
        appendChar(char(c));
      }
    }
    appendChar('"');
  }
  // The value is appended as it stands, so it must already be JSON, quotes included.
  void appendMember(const char* key, const char* jsonValue, bool first = false) {
    if (!first) appendChar(',');
    appendJsonString(key);
    appendChar(':');
    append(jsonValue);
  }
  const char* data() const { return _text; }
  std::size_t size() const { return _size; }

 private:
  char _text[kMarkerCapacity] = {};
  std::size_t _size = 0;
};

// Collects the value in a buffer of its own and puts it between quotes without escaping. That
// suits hex numbers and times; a module name has to go through appendJsonString().
template <typename Fill>
void appendStringMember(MarkerText& marker, const char* key, Fill fill) {
  MarkerText value;
  fill(value);
  marker.appendChar(',');
  marker.appendJsonString(key);
  marker.append(":\"");
  marker.append(value.data());
  marker.appendChar('"');
}

// Days since 1970-01-01 to the civil date (H. Hinnant's algorithm).
void civilFromDays(long days, long& year, long& month, long& day) {
  // Moves day 0 to 0000-03-01. With years that start in March the leap day comes last, so it
  // shifts no month. Day 0 becomes 719468: era 4, day of era 135080, year of era 369, day of year
  // 306, month index 10, which is 1970-01-01.
  days += 719468;
  // An era is 400 years, 146097 days; the adjustment rounds down for days before era 0, where
  // division would round toward zero.
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long dayOfEra = days - era * 146097;
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Uses arithmetic because gmtime() is not async-signal-safe. 90061 seconds are day 1 and second
// 3661, so the text is 1970-01-02T01:01:01Z.
void appendUtcTime(MarkerText& text) {
  const long seconds = long(time(nullptr));
  long year = 0, month = 0, day = 0;
  civilFromDays(seconds / 86400, year, month, day);
  const long secondOfDay = seconds % 86400;
  text.appendDecimal(year, 4);
  text.appendChar('-');
  text.appendDecimal(month, 2);
  text.appendChar('-');
  text.appendDecimal(day, 2);
  text.appendChar('T');
  text.appendDecimal(secondOfDay / 3600, 2);
  text.appendChar(':');
  text.appendDecimal(secondOfDay / 60 % 60, 2);
  text.appendChar(':');
  text.appendDecimal(secondOfDay % 60, 2);
  text.appendChar('Z');
}

std::uintptr_t faultingInstruction(void* context) {
  if (context == nullptr) return 0;
  const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return std::uintptr_t(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return std::uintptr_t(user->uc_mcontext.pc);
#else
  return 0;
#endif
}

// The acquire load pairs with the release store in publish(), so the table behind the index is
// complete. Null means that no table is published or no module covers the address.
const Module* moduleContaining(std::uintptr_t address) {
  const int current = gCurrentModules.load(std::memory_order_acquire);
  if (current < 0) return nullptr;
  const ModuleTable& table = gModuleTables[std::size_t(current)];
  for (std::size_t i = 0; i < table.count; ++i) {
    if (address >= table.modules[i].start && address < table.modules[i].end) return &table.modules[i];
  }
  return nullptr;
}

void writeMarker(int signalNumber, void* context) {
  const int current = gCurrentPath.load(std::memory_order_acquire);
  if (current < 0 || gPaths[std::size_t(current)].text[0] == '\0') return;
  // O_TRUNC makes a new marker replace an older one; mode 0600 keeps a newly created file to its
  // owner.
  const int fd = open(gPaths[std::size_t(current)].text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::uintptr_t address = faultingInstruction(context);
  const Module* module = moduleContaining(address);
  MarkerText marker;
  marker.appendChar('{');
  marker.appendMember("type", "\"windows_unhandled_exception\"", true);
  appendStringMember(marker, "code", [&](MarkerText& value) { value.appendHex(std::uintptr_t(signalNumber)); });
  appendStringMember(marker, "address", [&](MarkerText& value) { value.appendHex(address); });
  marker.appendChar(',');
  marker.appendJsonString("module");
  marker.appendChar(':');
  marker.appendJsonString(module ? module->name : "");
  // The offset from the module's lowest address stays the same wherever the module is loaded;
  // without a module it is 0x0.
  appendStringMember(marker, "moduleOffset",
                     [&](MarkerText& value) { value.appendHex(module ? address - module->start : 0); });
  appendStringMember(marker, "occurredAtUtc", [&](MarkerText& value) { appendUtcTime(value); });
  marker.appendChar('}');
  std::size_t written = 0;
  // write() may take only part of the text, so it goes on from there; an error or a zero count
  // ends the attempt.
  while (written < marker.size()) {
    const ssize_t count = write(fd, marker.data() + written, marker.size() - written);
    if (count <= 0) break;
    written += std::size_t(count);
  }
  close(fd);
}

std::size_t signalIndex(int signalNumber) {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signalNumber) return i;
  }
  return 0;
}

// The earlier action is restored first, so a repeat of the signal no longer comes here. An si_code
// of zero or less means that the signal was sent, as by kill() or raise(), and no instruction will
// fault again. It is then raised anew, and stays pending until this handler returns, because a
// signal is blocked while its own handler runs.
void passOn(int signalNumber, siginfo_t* info, void* context) {
  const struct sigaction& previous = gPrevious[signalIndex(signalNumber)];
  sigaction(signalNumber, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signalNumber, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signalNumber);
  } else {
    // Returning re-runs a faulting instruction, or lets abort() go on, and
    // the restored action ends the process with this signal.
    if (info == nullptr || info->si_code <= 0) raise(signalNumber);
  }
}

void handleFatalSignal(int signalNumber, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  writeMarker(signalNumber, context);
  errno = savedErrno;
  passOn(signalNumber, info, context);
}

// Callback of dl_iterate_phdr(), where a nonzero result ends the walk, here once the table is
// full. It allocates, so it must never run in the handler.
int collectModule(dl_phdr_info* info, std::size_t, void* data) {
  auto& table = *static_cast<ModuleTable*>(data);
  if (table.count == table.modules.size()) return 1;
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    // The module's range spans all its loadable segments, gaps included; without such a segment
    // low stays above high and the module is skipped.
    low = std::min<std::uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
    high = std::max<std::uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
  }
  if (low >= high) return 0;
  Module& module = table.modules[table.count++];
  module.start = low;
  module.end = high;
  // The main program has no name of its own here.
  QByteArray path = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0'
                        ? QByteArray(info->dlpi_name)
                        : QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  const QByteArray name = path.mid(path.lastIndexOf('/') + 1).left(kNameCapacity - 1);
  std::memcpy(module.name, name.constData(), std::size_t(name.size()));
  module.name[name.size()] = '\0';
  return 0;
}

void installHandlers() {
  // A second installation would store our own handler in gPrevious, and passOn() would then call
  // it again.
  if (gInstalled.exchange(true)) return;
  stack_t alternate{};
  alternate.ss_sp = gAlternateStack;
  alternate.ss_size = sizeof(gAlternateStack);
  sigaltstack(&alternate, nullptr);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    // SA_ONSTACK lets the handler run on the alternate stack when the thread's own stack has
    // overflowed.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kFatalSignals[i], &action, &gPrevious[i]);
  }
}

// Fills the buffer not in use and only then switches the index to it: -1 leads to 0, 0 to 1, 1 to
// 0. Clearing it first also ends a copied path with a zero.
template <typename Buffers, typename Fill>
void publish(Buffers& buffers, std::atomic<int>& current, Fill fill) {
  const int next = current.load(std::memory_order_relaxed) == 0 ? 1 : 0;
  buffers[std::size_t(next)] = {};
  fill(buffers[std::size_t(next)]);
  current.store(next, std::memory_order_release);
}

}  // namespace

void CrashMarkerExceptionFilter::refreshModules() {
  publish(gModuleTables, gCurrentModules, [](ModuleTable& table) { dl_iterate_phdr(collectModule, &table); });
}

// An empty path is published too, which silences handlers installed earlier. Path and modules come
// before the handlers, so the first signal finds both.
void CrashMarkerExceptionFilter::configure(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path).left(kPathCapacity - 1);
  publish(gPaths, gCurrentPath, [&](MarkerPath& buffer) {
    std::memcpy(buffer.text, encoded.constData(), std::size_t(encoded.size()));
  });
  if (path.isEmpty()) return;
  refreshModules();
  installHandlers();
}
