#pragma once

#include "database/models/study_set.h"

#include <QPointF>
#include <QString>

#include <optional>

class PdfViewerController;
class QWidget;
struct ToolData;

// The floating bars of the extraction tool: the one over a fresh text
// selection, the one over a fresh rectangle, and the one of a selected
// card extract. Anchors are global points with the height of the marker
// they belong to; the end anchor is the side at which the pointer ended.
//
// This base shows no bar and makes no card: the selection stays on the
// page and the rectangle tool data keeps its unsaved card until the next
// press. The real bars replace it.
class ToolAutoExtractToolbar {
 public:
  struct Anchors {
    std::optional<QPointF> startGlobalPos;
    double startHeight = 0;
    std::optional<QPointF> endGlobalPos;
    double endHeight = 0;
  };

  virtual ~ToolAutoExtractToolbar() = default;

  virtual bool isShowing() const { return false; }
  virtual void hideToolbar() {}
  virtual void showTextExtractingToolbar(QWidget* context, const StudySet& studySet, const QString& filePathName,
                                         PdfViewerController& controller, QPointF endGlobalPos, double endHeight,
                                         QPointF startGlobalPos, double startHeight) {}
  virtual void showRectExtractingToolbar(QWidget* context, const StudySet& studySet, ToolData& data,
                                         const QString& filePathName, PdfViewerController& controller,
                                         QPointF endGlobalPos, double endHeight, QPointF startGlobalPos,
                                         double startHeight) {}
  virtual void showSelectedCardToolbar(QWidget* context, QPointF globalPoint, const StudySet& studySet,
                                       const QString& filePathName, PdfViewerController& controller,
                                       const Anchors& anchors) {}
};
