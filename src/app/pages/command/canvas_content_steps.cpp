/*
 * Wraps the stroke, tape and glyph stores in coroutines that follow one pattern: turn away empty
 * input or an absent store, await the store's write, then repaint the scope only if the write took
 * effect. Adds answer with a bool, deletes with what the store removed, which is empty when
 * nothing changed. Parameters are taken by value because they must outlive the suspension at a
 * co_await.
 */
#include "pages/command/canvas_content_steps.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/draw_controller.h"
#include "pages/command/command_viewer_refresh.h"
#include "pages/command/glyph_copies.h"
#include "base/registered_controller.h"

namespace canvas_content_steps {

// Keeps the strokes' order and any repeats; each entry must point to a stroke.
QStringList strokeIdsOf(const DrawPathList& strokes) {
  QStringList ids;
  for (const auto& stroke : strokes) ids << stroke->id;
  return ids;
}

QCoro::Task<bool> addStrokesAsync(QString filePathName, DrawPathList strokes) {
  const auto store = registeredController<DrawController>();
  // The tests short-circuit from left to right, so the store is reached only when it exists and
  // there is something to add.
  if (strokes.empty() || !store || !co_await store->addPathAsync(filePathName, std::move(strokes))) co_return false;
  repaintScope(filePathName);
  co_return true;
}

QCoro::Task<DrawPathList> deleteStrokesAsync(QString filePathName, QStringList ids) {
  const auto store = registeredController<DrawController>();
  if (ids.isEmpty() || !store) co_return {};
  DrawPathList removed = co_await store->deletePathAsync(filePathName, std::move(ids));
  if (!removed.empty()) repaintScope(filePathName);
  co_return removed;
}

QCoro::Task<bool> addTapesAsync(std::vector<Tape> tapes) {
  const auto store = registeredController<TapeController>();
  if (tapes.empty() || !store) co_return false;
  // Copied before the move below, after which the list can no longer be relied on; the emptiness
  // test above makes front() valid.
  const QString filePathName = tapes.front().filePathName;
  if (!co_await store->addTapesAsync(std::move(tapes))) co_return false;
  repaintScope(filePathName);
  co_return true;
}

QCoro::Task<std::vector<Tape>> deleteTapesAsync(std::vector<TapeKey> keys) {
  const auto store = registeredController<TapeController>();
  if (keys.empty() || !store) co_return {};
  const QString filePathName = keys.front().filePathName;
  std::vector<Tape> removed = co_await store->deleteTapesAsync(std::move(keys));
  if (!removed.empty()) repaintScope(filePathName);
  co_return removed;
}

QCoro::Task<bool> addGlyphsAsync(QString filePathName, std::vector<BeautifiedHandwritingGlyph> glyphs) {
  const auto store = registeredController<BeautifiedHandwritingController>();
  if (glyphs.empty() || !store || !co_await store->addGlyphsAsync(glyphCopiesOf(glyphs))) co_return false;
  repaintScopesWithCanvases({filePathName});
  co_return true;
}

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> deleteGlyphsAsync(QString filePathName, QStringList ids) {
  const auto store = registeredController<BeautifiedHandwritingController>();
  if (ids.isEmpty() || !store) co_return {};
  auto removed = co_await store->deleteGlyphsAsync(filePathName, std::move(ids));
  if (!removed.empty()) repaintScopesWithCanvases({filePathName});
  co_return removed;
}

}  // namespace canvas_content_steps
