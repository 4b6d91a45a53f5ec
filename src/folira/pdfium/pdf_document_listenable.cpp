/*
 * Keeps one listenable for each document source in a table, and lets it load, share and close that
 * source's document. A load waits its turn at the lock and stores its outcome through setDocument
 * or setError, which raise the revision and call the listeners. Removing a listener or ending a
 * useDocument call leads to _releaseIfNoRefs, which closes the document once nobody is left. The
 * table has no lock of its own.
 */
#include "folira/pdfium/pdf_document_listenable.h"

#include "folira/pdfium/pdf_document.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/outcome.h"

#include <QCoroFuture>

#include <algorithm>
#include <unordered_map>

namespace {

// Hashes the reference rather than its pointer, so that two equal references find one entry. Equal
// references must have equal hashes.
struct RefHash {
  size_t operator()(const std::shared_ptr<const PdfDocumentRef>& ref) const { return ref->hash(); }
};

struct RefEqual {
  bool operator()(const std::shared_ptr<const PdfDocumentRef>& a,
                  const std::shared_ptr<const PdfDocumentRef>& b) const {
    return a->equals(*b);
  }
};

using Table = std::unordered_map<std::shared_ptr<const PdfDocumentRef>,
                                 std::shared_ptr<PdfDocumentListenable>, RefHash, RefEqual>;

Table& listenables() {
  static Table table;
  return table;
}

// The close runs on the PDFium worker; nothing waits for it.
void disposeInBackground(const std::shared_ptr<PdfDocument>& document) {
  if (document) document->dispose();
}

}  // namespace

PdfDocumentListenable::PdfDocumentListenable(std::shared_ptr<const PdfDocumentRef> ref)
    : _ref(std::move(ref)) {}

std::shared_ptr<PdfDocumentListenable> PdfDocumentListenable::resolve(
    std::shared_ptr<const PdfDocumentRef> ref) {
  // For a new source the lookup itself inserts an empty entry, which is filled next.
  std::shared_ptr<PdfDocumentListenable>& entry = listenables()[ref];
  if (!entry) entry = std::make_shared<PdfDocumentListenable>(ref);
  return entry;
}

std::vector<std::shared_ptr<PdfDocumentListenable>> PdfDocumentListenable::tableEntries() {
  // A copy, so that the table may change while the caller walks through it.
  std::vector<std::shared_ptr<PdfDocumentListenable>> entries;
  for (const auto& [ref, listenable] : listenables()) entries.push_back(listenable);
  return entries;
}

// After a release an equal reference may have got a new listenable, so an entry alone proves
// nothing.
bool PdfDocumentListenable::isCurrent() const {
  const auto entry = listenables().find(_ref);
  return entry != listenables().end() && entry->second.get() == this;
}

QCoro::Task<> PdfDocumentListenable::load(bool forceReload) {
  if (!forceReload && isSettled()) co_return;
  // Keeps the object alive across the waits below.
  const std::shared_ptr<PdfDocumentListenable> self = shared_from_this();
  auto locking = _lock.lock();
  const tk::AsyncMutex::Lock lock = co_await locking;
  // Another load may have settled the matter while this one waited for the lock.
  if (!forceReload && isSettled()) co_return;
  auto loaded = co_await tk::awaitOutcome(_ref->loadDocument());
  // A file the worker opened before it was awaited would otherwise tell the
  // listeners inside the call that asked for it, before that caller built
  // its view of the load under way.
  co_await tk::nextLoopTurn();
  if (!loaded) {
    setError(loaded.error());
  } else if (!isCurrent()) {
    // Released while the file was opening: nothing could close it later.
    disposeInBackground(std::move(loaded).take());
  } else {
    setDocument(std::move(loaded).take());
  }
}

std::function<void()> PdfDocumentListenable::addListener(PdfDocumentListener listener) {
  if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
    _listeners.push_back(listener);
  // Held weakly, the listenable may be gone by the time the remover is called.
  return [weak = weak_from_this(), listener] {
    if (const auto listenable = weak.lock()) listenable->removeListener(listener);
  };
}

void PdfDocumentListenable::removeListener(const PdfDocumentListener& listener) {
  std::erase(_listeners, listener);
  _releaseIfNoRefs();
}

void PdfDocumentListenable::setDocument(std::shared_ptr<PdfDocument> document) {
  // Without this, setting the held document again would close it.
  if (document == _document) return;
  disposeInBackground(std::exchange(_document, std::move(document)));
  _error = nullptr;
  ++_revision;
  notify();
}

void PdfDocumentListenable::setError(std::exception_ptr error) {
  _error = std::move(error);
  disposeInBackground(std::exchange(_document, nullptr));
  ++_revision;
  notify();
}

void PdfDocumentListenable::notify() {
  const std::shared_ptr<PdfDocumentListenable> self = shared_from_this();
  // A listener may add or remove listeners while it runs; the loop goes over a copy.
  const std::vector<PdfDocumentListener> listeners = _listeners;
  for (const PdfDocumentListener& listener : listeners) (*listener)();
}

void PdfDocumentListenable::_releaseIfNoRefs() {
  if (!_listeners.empty() || _additionalRefCount > 0) return;
  const std::shared_ptr<PdfDocumentListenable> self = shared_from_this();
  if (isCurrent()) listenables().erase(_ref);
  disposeInBackground(std::exchange(_document, nullptr));
  _error = nullptr;
  _revision = 0;
}
