#include "pages/study/cards/readonly_card_canvas.h"

#include "pages/study/canvas/infinite_canvas_view.h"
#include "utils/card_canvas_file_name.h"

#include <cmath>

namespace {

CardCanvasPlaceholder::Options boxOptions(const DocCardContent& content, QColor background) {
  CardCanvasPlaceholder::Options options;
  options.content = content;
  options.scaleDownToFit = true;
  options.backgroundColor = background;
  return options;
}

}  // namespace

ReadonlyCardCanvas::ReadonlyCardCanvas(const DocCardContent& content, std::optional<QString> studySetDirectory,
                                       QColor background, const Names& names, QWidget* parent)
    : CardCanvasPlaceholder(boxOptions(content, background), parent) {
  setObjectName(names.box + content.id);
  // Taps and drags belong to the tile around it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!InfiniteCanvasView::areRequiredControllersRegistered()) return;
  _view = new InfiniteCanvasView({.filePathName = CardCanvasFileName::fromContentId(content.id),
                                  .viewportId = int(qHash(content.id)),
                                  .studySetId = content.studysetId,
                                  .studySetDir = std::move(studySetDirectory),
                                  .persistViewportMatrix = false,
                                  .enableCanvasExtract = false,
                                  .isReadOnly = true,
                                  .lockViewport = true,
                                  .tapeCoveredOverride = false,
                                  .backgroundColor = background,
                                  .isInteractive = false,
                                  .lockedViewportScale = cardCanvasScale,
                                  .outerScale = 1},
                                 this);
  _view->setObjectName(names.view + content.id);
  _view->setAttribute(Qt::WA_TransparentForMouseEvents);
  setChild(_view);
}

void ReadonlyCardCanvas::resizeEvent(QResizeEvent* event) {
  CardCanvasPlaceholder::resizeEvent(event);
  _fitViewToBox();
}

void ReadonlyCardCanvas::_fitViewToBox() {
  if (!_view) return;
  const QSizeF stored = resolveStoredSize(options(), width());
  const QSizeF shown = resolvedSize();
  if (stored.width() <= 0) return;
  const double scale = options().scale * shown.width() / stored.width();
  InfiniteCanvasView::Params params = _view->params();
  if (std::abs(params.lockedViewportScale - scale) < 1e-9) return;
  params.lockedViewportScale = scale;
  _view->setParams(std::move(params));
}
