#pragma once

#include "folira/pdfium/pdf_document_ref.h"

#include "toolkit/async/async_mutex.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class PdfDocument;

// A listener is identified by its object: adding the same one twice keeps
// one entry.
using PdfDocumentListener = std::shared_ptr<const std::function<void()>>;

// The one loaded document of a source, shared by every view of it. Loads it
// once, tells listeners when the document or the load failure changes, and
// closes it as soon as it has neither listeners nor useDocument calls in
// progress (after having had one of them). UI loop only.
class PdfDocumentListenable : public std::enable_shared_from_this<PdfDocumentListenable> {
 public:
  explicit PdfDocumentListenable(std::shared_ptr<const PdfDocumentRef> ref);
  PdfDocumentListenable(const PdfDocumentListenable&) = delete;
  PdfDocumentListenable& operator=(const PdfDocumentListenable&) = delete;

  const std::shared_ptr<const PdfDocumentRef>& ref() const { return _ref; }
  const std::shared_ptr<PdfDocument>& document() const { return _document; }
  // The failure of the last load; it stays until a forced reload or release.
  std::exception_ptr error() const { return _error; }
  // Increased at every change of document or failure.
  int revision() const { return _revision; }
  int additionalRefCount() const { return _additionalRefCount; }
  size_t listenerCount() const { return _listeners.size(); }

  // Loads unless a document or a failure is held (or always, when forced);
  // loads of one listenable run one after the other. Failures never raise
  // here: they become `error()`.
  QCoro::Task<> load(bool forceReload = false);

  // Runs `callback` (document -> QCoro::Task<T>, T not void) with the loaded
  // document, holding the document open meanwhile; none when no document
  // could be loaded. The callback's failure is raised after the reference
  // was released.
  template <typename Callback>
  auto useDocument(Callback callback) -> QCoro::Task<std::optional<
      typename std::invoke_result_t<Callback&, std::shared_ptr<PdfDocument>>::value_type>>;

  // Answers a function that removes the listener again.
  std::function<void()> addListener(PdfDocumentListener listener);
  void removeListener(const PdfDocumentListener& listener);

  // The table's listenable for a reference, created on first request.
  static std::shared_ptr<PdfDocumentListenable> resolve(std::shared_ptr<const PdfDocumentRef> ref);
  template <typename Count>
  static int sumOverTable(Count count);

 private:
  bool isSettled() const { return _document || _error; }
  // Still the table's entry for its reference (not released meanwhile).
  bool isCurrent() const;
  void setDocument(std::shared_ptr<PdfDocument> document);
  void setError(std::exception_ptr error);
  void notify();
  void _releaseIfNoRefs();
  static std::vector<std::shared_ptr<PdfDocumentListenable>> tableEntries();

  std::shared_ptr<const PdfDocumentRef> _ref;
  std::vector<PdfDocumentListener> _listeners;
  std::shared_ptr<PdfDocument> _document;
  std::exception_ptr _error;
  int _revision = 0;
  int _additionalRefCount = 0;
  tk::AsyncMutex _lock;
};

template <typename Callback>
auto PdfDocumentListenable::useDocument(Callback callback) -> QCoro::Task<std::optional<
    typename std::invoke_result_t<Callback&, std::shared_ptr<PdfDocument>>::value_type>> {
  using Result = typename std::invoke_result_t<Callback&, std::shared_ptr<PdfDocument>>::value_type;
  const std::shared_ptr<PdfDocumentListenable> self = shared_from_this();
  ++_additionalRefCount;
  std::optional<Result> result;
  std::exception_ptr failure;
  try {
    auto loading = load();
    co_await loading;
    if (const std::shared_ptr<PdfDocument> document = _document) {
      auto running = callback(document);
      result = co_await running;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  --_additionalRefCount;
  _releaseIfNoRefs();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

template <typename Count>
int PdfDocumentListenable::sumOverTable(Count count) {
  int sum = 0;
  for (const auto& listenable : tableEntries()) sum += count(*listenable);
  return sum;
}
