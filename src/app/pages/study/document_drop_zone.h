#pragma once

#include "database/models/study_document.h"

#include <QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <memory>

class DocumentController;

// Where a document dragged over a viewport would go: into the whole
// viewport (with two or more), or into a new viewport before or after the
// only one.
enum class DocumentDropZone { none, left, right, whole };

DocumentDropZone documentDropZoneAt(QPointF position, QSizeF viewport, int viewportCount, bool stacked);

// Opens a document dropped on a viewport: into it, into a new one after it,
// or into it with the document it showed moved to a new one after it.
QCoro::Task<void> openDroppedDocumentAsync(std::shared_ptr<DocumentController> documents, StudyDocument dropped,
                                           int viewport, DocumentDropZone zone);

// The tint over a viewport that shows the zone; pointers pass through it.
class DocumentDropZoneOverlay : public QWidget {
 public:
  explicit DocumentDropZoneOverlay(QWidget* parent);

  void show(DocumentDropZone zone, bool stacked);
  DocumentDropZone zone() const { return _zone; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DocumentDropZone _zone = DocumentDropZone::none;
  bool _stacked = false;
};
