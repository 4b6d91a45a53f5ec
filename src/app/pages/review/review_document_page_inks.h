#pragma once

#include "services/review_resolved_content.h"

#include <QRectF>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class PageInkImage;
class QPainter;

// The finished strokes of the document answer's pages, kept in backing
// images as the study page's view keeps them (markers with their blend
// under the pen ink), so that a frame of a pan copies pixels instead of
// filling every stroke of the page again. A page's strokes are taken from
// the preview again only when the preview or the style changes. Ink is
// clipped to its page. Only the pages painted last keep their images.
class ReviewDocumentPageInks {
 public:
  static constexpr std::size_t keptPages = 4;

  struct Style {
    bool darkMode = false;
    bool invertCanvasColors = false;
    bool operator==(const Style&) const = default;
  };

  // repaint: a backing or stroke geometry arrived from a worker.
  explicit ReviewDocumentPageInks(std::function<void()> repaint);
  ~ReviewDocumentPageInks();
  ReviewDocumentPageInks(const ReviewDocumentPageInks&) = delete;
  ReviewDocumentPageInks& operator=(const ReviewDocumentPageInks&) = delete;

  // canvas maps the page's default coordinates to the device; pageRect is
  // the page in those coordinates.
  void paint(QPainter& canvas, const std::shared_ptr<const ReviewDocumentPreview>& preview, qint64 pageNumber,
             const QRectF& pageRect, Style style);
  // While a gesture runs the images are only drawn transformed.
  void setInteractionActive(bool active);

  std::size_t keptPageCount() const { return _pages.size(); }

 private:
  struct Page {
    std::unique_ptr<PageInkImage> image;
    QRectF pageRect;
    // What the image holds the strokes of.
    std::shared_ptr<const ReviewDocumentPreview> preview;
    std::optional<Style> style;
    qint64 lastPainted = 0;
  };

  Page& _page(qint64 pageNumber, const QRectF& pageRect);
  void _dropOldestPages();

  std::function<void()> _repaint;
  std::map<qint64, Page> _pages;
  qint64 _paintSerial = 0;
  bool _interactionActive = false;
};
