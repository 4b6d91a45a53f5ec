#pragma once

#include "folira/pdfium/page_info.h"

#include <QWidget>

#include <functional>
#include <memory>

class PdfDocument;
class PdfPageInfoThumbnail;

// One page of the thumbnail list: the page's picture on its paper in a
// box, its number under it.
class PdfThumbnailItem : public QWidget {
 public:
  PdfThumbnailItem(QWidget* parent, const std::shared_ptr<PdfDocument>& document, std::shared_ptr<PageInfo> entry,
                   int pageNumber, double dpiLimit, std::function<void(int)> onTap);

  int pageNumber() const { return _pageNumber; }
  void setCurrent(bool current);
  bool isCurrent() const { return _current; }
  // The box that holds the page's picture.
  QRect pictureBox() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int _pageNumber;
  std::function<void(int)> _onTap;
  bool _current = false;
  PdfPageInfoThumbnail* _picture;
};
