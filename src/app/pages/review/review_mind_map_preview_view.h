#pragma once

#include "services/review_resolved_content.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class PanZoomSurface;
class PdfExParagraph;
class QLabel;

struct ReviewMindMapBlockLayout {
  const ReviewResolvedContentBlock* block = nullptr;
  // With its padding.
  double height = 0;
  std::shared_ptr<const PdfExParagraph> text;
};

struct ReviewMindMapNodeLayout {
  const ReviewMindMapNodePreview* node = nullptr;
  std::shared_ptr<const PdfExParagraph> title;
  double titleHeight = 0;
  std::vector<ReviewMindMapBlockLayout> blocks;
  // A frame-style branch's frame; otherwise the card rectangle.
  QRectF outerRect;
  QRectF cardRect;

  bool isFrame() const;
  ReviewMindMapNodeLayout withRect(const QRectF& rect) const;
  ReviewMindMapNodeLayout shifted(double dx, double dy) const;
  ReviewMindMapNodeLayout withGeometry(const QRectF& card, const QRectF& outer) const;
};

struct ReviewMindMapCanvasLayout {
  QSizeF canvasSize{1, 1};
  std::vector<ReviewMindMapNodeLayout> nodes;
  QHash<QString, std::size_t> indexById;
  QRectF contentRect{0, 0, 1, 1};

  const ReviewMindMapNodeLayout* find(const QString& id) const;
};

// The part of a mind map around the answer card's node, read-only: its
// parent, siblings and children in columns around it, every card measured
// again from its title and blocks, frame-style trees laid out as frames.
// The view fits the content when the nodes' places or its own size change;
// in between the user pans and zooms freely.
class ReviewMindMapPreviewView : public QWidget {
 public:
  static constexpr double minScale = 0.05;
  static constexpr double maxScale = 6;
  static constexpr double minFitScale = 0.05;
  static constexpr double maxFitScale = 2.5;

  ReviewMindMapPreviewView(std::shared_ptr<const ReviewMindMapPreview> preview, std::optional<QString> studySetDir,
                           QWidget* parent = nullptr);
  ~ReviewMindMapPreviewView() override;

  // The user's view stays until the new nodes' places differ.
  void setPreview(std::shared_ptr<const ReviewMindMapPreview> preview, std::optional<QString> studySetDir);

  static ReviewMindMapCanvasLayout _buildCanvasLayout(const ReviewMindMapPreview& preview);
  static QString _buildFitSignature(const ReviewMindMapPreview& preview, QSizeF offered);
  static QTransform fitMatrix(const QRectF& content, QSizeF view);
  const QTransform& matrix() const;
  const ReviewMindMapCanvasLayout& canvasLayout() const { return _layout; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _relayout();
  void _scheduleFitIfNeeded();
  void _paint(QPainter& canvas, const QTransform& matrix) const;
  void _paintNode(QPainter& canvas, const ReviewMindMapNodeLayout& layout) const;
  void _paintBlock(QPainter& canvas, const ReviewMindMapBlockLayout& block, const QRectF& box) const;
  void _paintCanvasBlock(QPainter& canvas, const ReviewResolvedContentBlock& block, const QRectF& box) const;
  // None while the picture loads; a null image when it could not be loaded.
  const QImage* _image(const QString& path) const;

  std::shared_ptr<const ReviewMindMapPreview> _preview;
  std::optional<QString> _studySetDir;
  ReviewMindMapCanvasLayout _layout;
  std::optional<QString> _lastFitSignature;
  QLabel* _message = nullptr;
  PanZoomSurface* _surface = nullptr;
  // None while loading; a null image when the load failed.
  mutable std::map<QString, std::optional<QImage>> _images;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
