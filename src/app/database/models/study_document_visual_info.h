#pragma once

#include "toolkit/json/json.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The document pane of a study set's workspace as it was left: open tabs,
// the document list's order, what each split viewport shows and how wide it
// is, the focused viewport, the tab strip, and each canvas's active layer.
// State of this device only.
struct StudyDocumentVisualInfo {
  QString id;
  QString studySetId;
  QStringList openedDocuments;
  QStringList documentOrder;
  // One entry per viewport, left to right; nothing for an empty viewport.
  std::vector<std::optional<QString>> displayDocuments;
  std::vector<double> pdfViewPortWidths;
  bool tabListVisable;
  qint64 activatedViewPortIndex;
  // Canvas scope to the id of its active layer, in the stored order.
  std::vector<std::pair<QString, QString>> activeLayerIds;

  struct Changes {
    std::optional<QStringList> openedDocuments;
    std::optional<QStringList> documentOrder;
    std::optional<std::vector<std::optional<QString>>> displayDocuments;
    std::optional<std::vector<double>> pdfViewPortWidths;
    std::optional<qint64> activatedViewPortIndex;
    std::optional<bool> tabListVisable;
    std::optional<std::vector<std::pair<QString, QString>>> activeLayerIds;
  };

  tk::Json toMap() const;
  static StudyDocumentVisualInfo fromMap(const tk::Json& map);
  StudyDocumentVisualInfo copyWith(const Changes& changes) const;
};
