#pragma once

#include "pages/study/card_edit/card_canvas_placeholder.h"

#include <optional>

class InfiniteCanvasView;

// A card canvas as the card lists show it: the drawing at its stored size,
// shrunk in proportion when the list is narrower, read-only with its
// viewport locked and its tapes uncovered. Outside a workspace, where the
// canvas view lacks its controllers, the box stays empty at its size. The
// box and the view are named by the prefixes followed by the content id.
class ReadonlyCardCanvas : public CardCanvasPlaceholder {
 public:
  struct Names {
    QString box;
    QString view;
  };

  ReadonlyCardCanvas(const DocCardContent& content, std::optional<QString> studySetDirectory, QColor background,
                     const Names& names, QWidget* parent);

  InfiniteCanvasView* view() const { return _view; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The locked viewport follows the box, so that a shrunk box shows the
  // whole drawing smaller rather than a part of it.
  void _fitViewToBox();

  InfiniteCanvasView* _view = nullptr;
};
