#pragma once

#include "database/models/study_document.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class DocumentLayerController;
class DrawController;
class PdfDocument;

// The document column until the document view fills it: the first page of
// the active document with the strokes of its visible layers, painted in
// layer order. Read only; it repaints when layers or strokes change.
class StudyDocumentPreview : public QWidget {
 public:
  StudyDocumentPreview(QWidget* parent, std::shared_ptr<DocumentLayerController> layers,
                       std::shared_ptr<DrawController> strokes);
  ~StudyDocumentPreview() override;

  void showDocument(const std::optional<StudyDocument>& document);
  // Ends once the page image of the shown document is there (or none is
  // coming).
  QCoro::Task<> pageReadyAsync();
  bool hasPageImage() const { return !_pageImage.isNull(); }
  // The page shown, for the layer thumbnails.
  std::optional<qint64> pageInView() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> _loadAsync(StudyDocument document, quint64 serial);
  QCoro::Task<> _renderAsync(quint64 serial);
  QRectF _pageRect() const;
  void _paintStrokes(QPainter& painter, const QRectF& page) const;

  std::shared_ptr<DocumentLayerController> _layers;
  std::shared_ptr<DrawController> _strokes;
  std::optional<StudyDocument> _document;
  std::shared_ptr<PdfDocument> _pdf;
  QSizeF _pageSize;
  QImage _pageImage;
  quint64 _serial = 0;
  bool _loading = false;
  std::vector<tk::Subscription> _subscriptions;
};
