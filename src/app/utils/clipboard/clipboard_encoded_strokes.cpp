/*
 * Clones a payload and prepares its strokes' point texts ahead of a paste. The payload passed in
 * is never changed, so it can be pasted while the encoding is still running.
 */
#include "utils/clipboard/clipboard_encoded_strokes.h"

#include "toolkit/async/error_router.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_selection_payload.h"

#include <QDebug>

namespace clipboard_encoded_strokes {

namespace {

// The strokes of a fresh copy, encoded in place.
QCoro::Task<bool> encodeAsync(std::vector<DrawPath>& strokes) {
  DrawPathList shared;
  shared.reserve(strokes.size());
  // The encoder takes shared strokes but the payload holds values, so copies are encoded and
  // written back by index. That happens only after success, which leaves the strokes untouched on
  // failure.
  for (const DrawPath& stroke : strokes) shared.push_back(std::make_shared<DrawPath>(stroke));
  try {
    co_await DrawPath::preparePointEncodingAsync(shared);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("复制的笔迹点未能预先编码: ") + tk::ErrorRouter::describe(std::current_exception());
    co_return false;
  }
  for (std::size_t i = 0; i < strokes.size(); ++i) strokes[i] = *shared[i];
  co_return true;
}

template <typename Payload>
QCoro::Task<std::shared_ptr<const ClipboardPayload>> encodedCopyAsync(const Payload& source) {
  std::shared_ptr<const ClipboardPayload> none;
  if (source.drawPaths.empty()) co_return none;
  // Copies the whole payload, so a selection keeps its other items. The copy lives in this
  // coroutine's frame, which keeps the reference given to encodeAsync valid across the wait.
  auto copy = std::make_shared<Payload>(source);
  if (!co_await encodeAsync(copy->drawPaths)) co_return none;
  co_return copy;
}

}  // namespace

QCoro::Task<std::shared_ptr<const ClipboardPayload>> encodedAsync(std::shared_ptr<const ClipboardPayload> payload) {
  // The raw pointer stays valid across the wait because the coroutine holds payload by value.
  if (const auto* selection = dynamic_cast<const ClipboardSelectionPayload*>(payload.get()))
    co_return co_await encodedCopyAsync(*selection);
  if (const auto* strokes = dynamic_cast<const ClipboardDrawPathPayload*>(payload.get()))
    co_return co_await encodedCopyAsync(*strokes);
  co_return std::shared_ptr<const ClipboardPayload>();
}

}  // namespace clipboard_encoded_strokes
