#pragma once

#include "pages/study/page_highlight_marks.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

struct DocCardContentEx;
class PageHighlightLayerCache;
class PdfCardController;
class QPainter;
class TextSearchController;

// The marks of a page that are no content of it: the hits of the text
// search and the extractions of study cards, painted under the text with
// the page (multiplied in the light theme, screened in the dark one), and
// the handles of the selected extraction painted over everything. Either
// store may be absent; then its marks are.
class PageHighlightPainter {
 public:
  static constexpr unsigned handleColor = 0xFF3949AB;

  // One page as the painters see it.
  struct Page {
    QString filePathName;
    // Its place in the view order, which search hits count by.
    int position = 1;
    // Its stored number, which card extractions count by.
    qint64 pageNumber = 1;
    // Where the page's content corner lies on the canvas.
    QPointF contentOrigin;
  };
  // A stored page number's point in page coordinates to the canvas.
  using PageToCanvas = std::function<QPointF(QPointF point, qint64 pageNumber)>;

  PageHighlightPainter(std::shared_ptr<TextSearchController> search, std::shared_ptr<PdfCardController> cards);
  ~PageHighlightPainter();

  // The handles of a text extraction at its first and at its last
  // rectangle, both on the canvas.
  static void paintStartHandle(QPainter& canvas, const QRectF& first);
  static void paintEndHandle(QPainter& canvas, const QRectF& last);

  // Search hits, then every other extraction of the document, then the
  // selected extraction unless the current tool paints it itself.
  void paintUnderText(QPainter& canvas, const QRectF& pageRect, const Page& page, bool darkMode,
                      bool paintsSelectedExtract) const;
  // The selected extraction's handles: start and end of a text extraction,
  // the frame of a rectangle extraction across all its pages.
  void paintSelectedExtractHandles(QPainter& canvas, const QRectF& pageRect, const Page& page, double zoom,
                                   const PageToCanvas& pageToCanvas) const;

 private:
  std::optional<PageHighlightMarks::Sources> _sourcesOf(const Page& page, bool darkMode,
                                                       bool paintsSelectedExtract) const;
  void _addSearchHits(PageHighlightMarks& marks, const Page& page) const;
  void _addOtherExtracts(PageHighlightMarks& marks, const Page& page) const;
  // The selected content when it is an extraction of the page's document.
  std::shared_ptr<DocCardContentEx> _selectedExtract(const Page& page) const;

  std::shared_ptr<TextSearchController> _search;
  std::shared_ptr<PdfCardController> _cards;
  // Painting keeps what it blended; the marks and the pixels decide.
  std::unique_ptr<PageHighlightLayerCache> _layers;
};
