#pragma once

#include "database/models/rect_extract_data.h"
#include "database/models/text_extract_data.h"
#include "models/doc_card_with_detail.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class PdfViewerController;

// The gesture of one viewport of the extraction tool.
enum class AutoExtractState {
  none,
  draggingTextExtract,
  draggingRectExtractHandle,
  draggingDrawObjectOrEditing,
  textEditing,
  resizingDrawObject,
  textExtracting,
  rectExtracting,
};

// Rectangle extracts use the four corners; a page object's frame all five.
enum class SelectionHandle { topLeft, topRight, bottomLeft, bottomRight, rotate };

// What the extraction tool keeps of one viewport. Points are global
// (pointer positions) or document points (the viewer's layout), as named.
struct ToolData {
  explicit ToolData(std::shared_ptr<PdfViewerController> viewer) : controller(std::move(viewer)) {}
  ToolData(const ToolData&) = delete;
  ToolData& operator=(const ToolData&) = delete;

  std::shared_ptr<PdfViewerController> controller;
  // The wait of a touch press before it starts extracting.
  std::unique_ptr<QTimer> touchTimer;
  std::optional<QPointF> pointerDownPosition;
  std::chrono::microseconds pointerDownTime{};
  int downPageNumber = 0;
  bool toolbarShownOnDown = false;
  std::set<int> activePointers;

  // The character at the end of a text extract that a handle drag keeps,
  // in its page's top-left coordinates, and the range the drag gives.
  QRectF dragFix;
  int dragFixPageNumber = 0;
  std::optional<std::vector<TextExtractData>> dragExtractData;
  QString dragPickText;
  // What each page gave for its two clamped points during the handle drag:
  // the pages the drag passes over wholly give the same every move.
  struct DragPiece {
    QPointF start;
    QPointF end;
    QSizeF boxSize;
    std::optional<TextExtractData> piece;
  };
  std::map<int, DragPiece> dragPieces;

  std::optional<SelectionHandle> activeHandle;

  // A rectangle drag, and the corner drag of a stored rectangle extract.
  QPointF rectStart;
  QPointF rectEnd;
  QPointF rectAnchor;
  std::optional<QRectF> rectEditOriginal;
  std::optional<std::vector<RectExtractData>> rectEditPreview;
  // The card a finished rectangle would make; stored by the toolbar only.
  std::shared_ptr<DocCardWithDetail> pendingCard;

  AutoExtractState currentState = AutoExtractState::none;
};
