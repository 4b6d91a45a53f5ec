/*
 * Lets PDFium's blocking reads be served by an asynchronous read function. The worker thread
 * enters through getBlock, posts the request to the application's event loop and sleeps until the
 * reply is set. That loop must therefore keep running, and its own thread must not call getBlock,
 * or it would wait for itself.
 */
#include "folira/pdfium/file_access.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// One read request: answered exactly once by the UI loop.
struct ReadReply {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<int64_t> answer;

  void set(int64_t value) {
    {
      std::lock_guard lock(mutex);
      answer = value;
    }
    answered.notify_one();
  }

  int64_t wait() {
    std::unique_lock lock(mutex);
    // The predicate covers an answer set before the wait begins as well as spurious wake-ups.
    answered.wait(lock, [this] { return answer.has_value(); });
    return *answer;
  }
};

// Taking read and reply by value keeps them alive while the coroutine is suspended; the buffer is
// only a view, valid because the worker stays blocked until the reply is set.
QCoro::Task<> answerRead(PdfReadFunction read, std::shared_ptr<ReadReply> reply,
                         std::span<uint8_t> buffer, int64_t position) {
  int64_t answer = -1;
  try {
    auto reading = read(buffer, position, int64_t(buffer.size()));
    answer = co_await reading;
  } catch (...) {
    // A failure must still produce an answer, or the worker would never wake.
    answer = -1;
  }
  reply->set(answer);
}

}  // namespace

struct FileAccess::Reader {
  PdfReadFunction read;

  // Runs on the worker thread, inside PDFium.
  int64_t readOnUiLoop(uint64_t position, uint8_t* buffer, uint64_t size) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return -1;
    auto reply = std::make_shared<ReadReply>();
    const std::span<uint8_t> target(buffer, size_t(size));
    const bool posted = QMetaObject::invokeMethod(
        application,
        [read = read, reply, target, position] {
          // The task completes on its own; its reply is all that matters.
          answerRead(read, reply, target, int64_t(position));
        },
        Qt::QueuedConnection);
    return posted ? reply->wait() : -1;
  }
};

FileAccess::FileAccess(uint64_t fileSize, PdfReadFunction read)
    : _reader(std::make_shared<Reader>(Reader{std::move(read)})),
      _fileAccess{fileSize, &FileAccess::getBlock, _reader.get()} {}

FileAccess::~FileAccess() = default;

int FileAccess::getBlock(void* param, unsigned long position, unsigned char* buffer,
                         unsigned long size) {
  auto* reader = static_cast<Reader*>(param);
  // A short read counts as failure: 4000 bytes for a request of 4096 gives 0.
  return reader->readOnUiLoop(position, buffer, size) == int64_t(size) ? 1 : 0;
}
