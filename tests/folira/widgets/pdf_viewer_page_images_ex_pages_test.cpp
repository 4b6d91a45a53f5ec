#include "folira/ex_pdf/ex_empty_page.h"
#include "folira/ex_pdf/ex_picture_page.h"

#include "folira/widgets/support/page_images_fixture.h"

#include <QTemporaryDir>

namespace {

class PdfViewerPageImagesExPages : public PageImagesFixture {
 protected:
  void useExPage(std::shared_ptr<PageInfo> page) {
    host.pages = {std::move(page)};
    host.layOut();
    host.visible = QRectF(QPointF(0, 0), host.pageLayout->documentSize);
  }

  QString writePicture(QSize size, QColor color) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    const QString path = dir.filePath("picture.png");
    EXPECT_TRUE(picture.save(path, "PNG"));
    host.folder = dir.path();
    return path;
  }

  QTemporaryDir dir;
};

TEST_F(PdfViewerPageImagesExPages, BlankPagesAreImagesOfThePageColourAtTheirScale) {
  for (bool invert : {false, true}) {
    useExPage(std::make_shared<ExEmptyPage>("blank", 1, 595, 842));
    host.viewerParams.invertPdfPageColors = invert;
    host.viewerParams.baseRenderScale = 2.5;
    host.zoom = 3;  // covered by 4; the base scale 2.5 is smaller
    images()._releaseAllImages();
    paint();
    // The sharper image of the view follows once the view has rested; a
    // loaded machine may finish it before the page image, so it is called
    // off: only the page image is weighed here.
    images()._releaseAllPartialImages();
    ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() > 0; }));
    EXPECT_EQ(images()._debugImageCacheBytes(), qint64(1487) * 2105 * 4);
    EXPECT_EQ(paint().pixelColor(100, 100), invert ? QColor(Qt::black) : QColor(Qt::white));
  }
}

TEST_F(PdfViewerPageImagesExPages, ThePowerOfTwoCoveringThePixelRatioIsTheScale) {
  useExPage(std::make_shared<ExEmptyPage>("blank", 1, 400, 300));
  host.viewerParams.baseRenderScale = 200.0 / 72.0;
  host.zoom = 0.3;  // covered by 0.5
  paint();
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() > 0; }));
  EXPECT_EQ(images()._debugImageCacheBytes(), 200 * 150 * 4);
}

TEST_F(PdfViewerPageImagesExPages, PicturePagesKeepTheirColoursAndTakeBlackMarginsWhenInverted) {
  const QString path = writePicture({4000, 3000}, Qt::darkGreen);
  auto page = std::make_shared<ExPicturePage>(path, "picture", 1, 400, 300);
  host.pages = {page};
  host.pageLayout = PdfPageLayout({QRectF(8, 8, 420, 300)}, QSizeF(436, 316),
                                  {.kuotuBottom = {0}, .kuotuLeft = 20, .kuotuTop = {0}});
  host.visible = QRectF(0, 0, 436, 316);
  host.viewerParams.invertPdfPageColors = true;
  paint();
  ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() > qint64(2048) * 1536 * 4; }));
  // The decoded picture (2048 x 1536) and the page image: 400 x 300 at
  // scale 1 with a 20-pixel margin.
  EXPECT_EQ(images()._debugImageCacheBytes(), qint64(2048) * 1536 * 4 + 420 * 300 * 4);
  const QImage view = paint();
  EXPECT_EQ(view.pixelColor(18, 100), QColor(Qt::black));
  EXPECT_EQ(view.pixelColor(200, 100), QColor(Qt::darkGreen));
}

TEST_F(PdfViewerPageImagesExPages, APictureOutsideTheStudySetShowsItsPageWhite) {
  const QString path = writePicture({40, 30}, Qt::darkGreen);
  host.folder = dir.path() + "/other";
  useExPage(std::make_shared<ExPicturePage>(path, "picture", 1, 400, 300));
  paint();
  settle(50);
  EXPECT_EQ(images()._debugImageCacheBytes(), 0);
  EXPECT_EQ(paint().pixelColor(100, 100), QColor(Qt::white));
}

TEST_F(PdfViewerPageImagesExPages, RegionsOfPicturePagesAreCutFromThePicture) {
  const QString path = writePicture({800, 600}, Qt::darkGreen);
  useExPage(std::make_shared<ExPicturePage>(path, "picture", 1, 400, 300));
  const std::optional<QImage> region =
      QCoro::waitFor(images()._renderImage(1, QRectF(300, 0, 200, 100), false, 2));
  ASSERT_TRUE(region);
  EXPECT_EQ(region->size(), QSize(400, 200));
  EXPECT_EQ(region->pixelColor(10, 10), QColor(Qt::darkGreen));
  EXPECT_EQ(region->pixelColor(390, 10).alpha(), 0);
}

// Underlays run per page as it is painted; overlays see the PDF pages first
// and the extension pages after them; pages outside the cache extent get
// neither.
TEST_F(PdfViewerPageImagesExPages, PaintersRunForThePagesOfTheCacheExtentPdfPagesFirst) {
  usePages(6);
  const auto blank = std::make_shared<ExEmptyPage>("blank", 2, 600, 800);
  host.pages.insert(host.pages.begin() + 1, blank);
  host.layOut();
  host.pageLayout->exPages = PdfPageLayout::Pages{blank};
  std::vector<QString> underlays;
  std::vector<QString> overlays;
  const auto recorder = [](std::vector<QString>& keys) {
    return [&keys](QPainter&, const QRectF&, const PageInfo& page) { keys.push_back(page.stablePageKey()); };
  };
  host.viewerParams.pageUnderlayPainters = std::make_shared<std::vector<PdfPagePainter>>(
      std::vector<PdfPagePainter>{recorder(underlays)});
  host.viewerParams.pageOverlayPainters = std::make_shared<std::vector<PdfPagePainter>>(
      std::vector<PdfPagePainter>{recorder(overlays)});
  paint();  // pages 1 to 3 meet the extent: pdf:1, ex:blank, pdf:2
  EXPECT_EQ(underlays, (std::vector<QString>{"pdf:1", "ex:blank", "pdf:2"}));
  EXPECT_EQ(overlays, (std::vector<QString>{"pdf:1", "pdf:2", "ex:blank"}));
}

// Under a page that paints every pixel the underlays show only where its
// edges cut device pixels; the view is the one underlays painted under the
// whole page give, with and without the page image, smoothed or not, and
// under a picture page that lets them through.
TEST_F(PdfViewerPageImagesExPages, UnderlaysLeftOutUnderOpaquePagesChangeNoPixel) {
  const QString path = writePicture({40, 30}, QColor(0, 120, 0, 90));
  const auto underlayIgnoringClip = [](bool ignoresClip) {
    return std::make_shared<std::vector<PdfPagePainter>>(std::vector<PdfPagePainter>{
        [ignoresClip](QPainter& canvas, const QRectF& rect, const PageInfo&) {
          if (ignoresClip) canvas.setClipping(false);
          // Antialiased, it also tints the device pixels the page's edges cut.
          canvas.setRenderHint(QPainter::Antialiasing);
          canvas.fillRect(rect, Qt::magenta);
        }});
  };
  const auto viewAt = [&](double scale, bool ignoresClip) {
    host.viewerParams.pageUnderlayPainters = underlayIgnoringClip(ignoresClip);
    QImage view((host.visible.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::gray);
    QPainter painter(&view);
    painter.scale(scale, scale);
    painter.translate(-host.visible.topLeft());
    images()._customPaint(painter, host.visible.size());
    return view;
  };
  for (const bool picture : {false, true}) {
    if (picture) {
      useExPage(std::make_shared<ExPicturePage>(path, "picture", 1, 400, 300));
    } else {
      usePages(2);
    }
    host.visible = QRectF(3.3, 5.7, 500, 700);
    for (const bool withImages : {false, true}) {
      if (withImages) ASSERT_TRUE(settleUntil([&] { return images()._debugImageCacheBytes() > 0; }));
      for (const bool scaling : {false, true}) {
        host.scaling = scaling;
        for (const double scale : {1.0, 1.37, 2.0}) {
          SCOPED_TRACE(testing::Message() << "picture " << picture << " images " << withImages << " scaling "
                                          << scaling << " scale " << scale);
          // Three paints: the page image is kept resampled from the third.
          for (int time = 0; time < 3; ++time) EXPECT_EQ(viewAt(scale, false), viewAt(scale, true));
        }
      }
    }
    images()._releaseAllImages();
  }
}

}  // namespace
