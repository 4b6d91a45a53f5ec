#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class PdfDocument;
class PdfPage;
class PdfPageRenderCancellationToken;

// One page of a loaded document as a single image rendered for the space
// the view is given, as thumbnails show it: never sharper than the
// resolution limit nor than the view's pixels. The page box keeps the
// page's aspect ratio, centred, over the decoration colour.
class PdfPageView : public QWidget {
  Q_OBJECT

 public:
  struct Page {
    std::shared_ptr<PdfDocument> document;
    // 1-based.
    int pageNumber = 1;
    // Dots per inch.
    double dpiLimit = 144;
    bool invertColors = false;
  };

  explicit PdfPageView(Page page, QColor decoration = Qt::white, QWidget* parent = nullptr);
  ~PdfPageView() override;

  // Another document, page, limit or inversion drops the image at once and
  // renders anew at the next layout.
  void setPage(Page page);

  // The pixel size of the current render; none for a page outside the
  // document or no room.
  std::optional<QSizeF> pixelSize() const { return _pixelSize; }
  const std::optional<QImage>& image() const { return _image; }
  // The page box in the view's logical pixels.
  std::optional<QRectF> pageBox() const;

  // The render size of a page (points) for the available physical pixels.
  static QSizeF pixelSizeFor(QSizeF pageSize, double dpiLimit, QSizeF available);
  // The image's place in a view of that logical size: fitted, centred.
  static QRectF pageBoxFor(QSizeF pixelSize, QSizeF viewSize);
  int renderCount() const { return _renders; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _updateImage(QSizeF available);
  QCoro::Task<> _render(std::shared_ptr<PdfPage> page, QSizeF pixels,
                        std::shared_ptr<PdfPageRenderCancellationToken> token);
  void _forgetImage();

  Page _page;
  QColor _decoration;
  std::optional<QImage> _image;
  std::optional<QSizeF> _pixelSize;
  std::shared_ptr<PdfPageRenderCancellationToken> _token;
  int _renders = 0;
  std::shared_ptr<const bool> _life = std::make_shared<const bool>(true);
};
