#pragma once

#include "database/models/doc_card_content.h"
#include "models/doc_card_content_ex.h"
#include "pages/command/card_canvas_delete_snapshot.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// Removes the canvases of card contents with their rows and pictures so
// that the removal can be undone. Rows are written directly and reported to
// the sync journal here; picture files are resolved inside the study-set
// folder and deleted only when no other object still names them.
class CardCanvasDeleteSupport {
 public:
  static QCoro::Task<std::optional<CardCanvasDeleteSnapshot>> collectForContentsAsync(
      std::vector<std::shared_ptr<DocCardContentEx>> contents);
  // None when no content is a canvas.
  static QCoro::Task<std::optional<CardCanvasDeleteSnapshot>> collectForContentModelsAsync(
      std::vector<DocCardContent> contents);
  // True at once for none or an empty snapshot.
  static QCoro::Task<bool> deleteAsync(std::optional<CardCanvasDeleteSnapshot> snapshot);
  static QCoro::Task<bool> restoreAsync(std::optional<CardCanvasDeleteSnapshot> snapshot);
  static QCoro::Task<void> refreshRuntimeAsync(QSet<QString> canvasNames);
  // Strokes, glyphs, objects or tapes; layers and configuration do not count.
  static QCoro::Task<bool> hasRenderableContentAsync(DocCardContent content);

 private:
  static QCoro::Task<void> _restorePicturesAsync(const CardCanvasDeleteSnapshot& snapshot);
};
