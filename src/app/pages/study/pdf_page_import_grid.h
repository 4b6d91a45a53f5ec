#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <set>

class PdfPageImportThumbnails;

// The page cells of the page import screen, in page order: at most 145
// pixels wide, width : height = 0.65, 16 pixels apart across, 18 down, 16 of
// margin. A cell asks for its thumbnail only when it is painted, so only
// the cells scrolled into view render. A click on a cell toggles its page.
class PdfPageImportGrid : public QWidget {
 public:
  static constexpr int maxCellWidth = 145;
  static constexpr double cellRatio = 0.65;
  static constexpr int spacingAcross = 16;
  static constexpr int spacingDown = 18;
  static constexpr int margin = 16;

  PdfPageImportGrid(QWidget* parent, std::shared_ptr<PdfPageImportThumbnails> thumbnails, int pageCount,
                    const std::set<int>& selected, std::function<void(int pageNumber)> toggle);

  int columnCount() const;
  QSize cellSize() const;
  // The cell of page n (1-based) in grid coordinates.
  QRect cellRect(int pageNumber) const;
  void setInteractive(bool interactive) { _interactive = interactive; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int _columnsFor(int width) const;
  QSize _cellSizeFor(int width) const;
  void _paintCell(class QPainter& painter, int pageNumber);
  void _watch(int pageNumber);

  std::shared_ptr<PdfPageImportThumbnails> _thumbnails;
  int _pageCount;
  const std::set<int>& _selected;
  std::function<void(int)> _toggle;
  std::set<int> _pending;
  bool _interactive = true;
};
