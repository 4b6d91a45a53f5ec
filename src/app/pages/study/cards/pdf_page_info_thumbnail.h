#pragma once

#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_page_view.h"

#include <QWidget>

#include <memory>

class PdfDocument;

// The picture of one page entry on its paper, filling the widget. A page
// of the PDF renders through the page view; an inserted picture page shows
// its picture decoded at the size shown, through the shared picture cache;
// a blank page is ruled like a sheet; a number with no page shows a
// document icon. Taps go to whatever holds it.
class PdfPageInfoThumbnail : public QWidget {
 public:
  PdfPageInfoThumbnail(QWidget* parent, const std::shared_ptr<PdfDocument>& document, std::shared_ptr<PageInfo> entry,
                       int pageNumber, double dpiLimit);
  ~PdfPageInfoThumbnail() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _showPicture();

  PdfPageView::Page _page;
  PdfPageView* _pageView = nullptr;
  QString _picturePath;
  bool _pictureFailed = false;
  bool _ruled = false;
};
