#pragma once

#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_page_view.h"

#include <QWidget>

#include <functional>
#include <memory>

class PdfDocument;

// One page of the thumbnail list: the page's picture on its paper in a
// box, its number under it. A page of the PDF renders through the page
// view; an inserted picture page shows its picture decoded at the size
// shown, through the shared picture cache; a blank page is ruled like a
// sheet; a number with no page shows a document icon.
class PdfThumbnailItem : public QWidget {
 public:
  PdfThumbnailItem(QWidget* parent, const std::shared_ptr<PdfDocument>& document, std::shared_ptr<PageInfo> entry,
                   int pageNumber, double dpiLimit, std::function<void(int)> onTap);
  ~PdfThumbnailItem() override;

  int pageNumber() const { return _pageNumber; }
  void setCurrent(bool current);
  bool isCurrent() const { return _current; }
  // The box that holds the page's picture.
  QRect pictureBox() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _showPicture();

  std::shared_ptr<PageInfo> _entry;
  int _pageNumber;
  std::function<void(int)> _onTap;
  bool _current = false;
  PdfPageView::Page _page;
  PdfPageView* _pageView = nullptr;
  QString _picturePath;
  bool _pictureFailed = false;
  bool _ruled = false;
};
