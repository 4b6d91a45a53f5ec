/*
 * Renders small PDF pages and checks the pixels, the handling of cancelled or impossible requests,
 * and the conversion for dark mode. A document is opened, a page renders into a bitmap,
 * createImage turns that into a QImage, and then bitmap and document are disposed in that order.
 * Renders go through a shared PdfiumWorker, whose counters outlive a single test, so the tests
 * compare counts taken before and after a request instead of expecting fixed values.
 */
#include "folira/ex_pdf/ex_empty_page_render_cancellation_token.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_image_pdfium.h"
#include "folira/pdfium/pdf_render_job.h"
#include "folira/pdfium/pdfium_worker.h"

#include "folira/pdfium/support/poppler_reference.h"
#include "folira/pdfium/support/test_pdf.h"
#include "support/run_task.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using RenderedDocument = std::shared_ptr<PdfDocument>;

// A 600 x 800 point page with a black 50-point square whose lower left
// corner is at (100, 100) in page space.
RenderedDocument squarePage() {
  return tk::test::run(PdfDocument::openData(
      test_pdf::Builder({{.content = "0 0 0 rg 100 100 50 50 re f\n"}}).build()));
}

// A render that answers none becomes a null QImage, so the size assertions in the callers fail
// instead of a null pointer being dereferenced. The bitmap is disposed only after the image has
// been made from it.
QImage renderToImage(PdfPage& page, PdfPageRenderRequest request) {
  const std::shared_ptr<PdfImage> image = tk::test::run(page.render(std::move(request)));
  if (!image) return QImage();
  QImage result = tk::test::run(image->createImage());
  image->dispose();
  return result;
}

TEST(PdfPageRender, WholePageWithDefaultsIsWhiteWhereNothingIsPainted) {
  const RenderedDocument document = squarePage();
  const QImage image = renderToImage(*document->pages()[0], {.fullHeight = 800, .fullWidth = 600});
  // This must stop the test, because the pixel reads below need coordinates inside the image.
  ASSERT_EQ(image.size(), QSize(600, 800));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(599, 799), qRgb(255, 255, 255));
  // Page space counts y upwards and the image counts it downwards. At one pixel per point the
  // centre of the square, (125, 125) on the page, is therefore read at row 800 - 125 = 675.
  EXPECT_EQ(image.pixel(125, 800 - 125), qRgb(0, 0, 0));
  tk::test::run(document->dispose());
}

TEST(PdfPageRender, RegionShowsThePixelsOfTheFullPageImage) {
  const RenderedDocument document = squarePage();
  PdfPage& page = *document->pages()[0];
  const QImage full = renderToImage(page, {.fullHeight = 1600, .fullWidth = 1200});
  // The full size sets the scale, here two pixels per point, while x, y, width and height select
  // pixels of that scaled page from its top left corner.
  const QImage region = renderToImage(
      page, {.fullHeight = 1600, .fullWidth = 1200, .x = 100, .y = 200, .width = 256, .height = 256});
  ASSERT_EQ(region.size(), QSize(256, 256));
  EXPECT_EQ(region, full.copy(100, 200, 256, 256));
  // The square's top left corner lies at (200, 1300) of the full image.
  EXPECT_EQ(region.pixel(0, 0), qRgb(255, 255, 255));
  tk::test::run(document->dispose());
}

TEST(PdfPageRender, MatchesPdftoppmRenderingOfTheSamePage) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/drawn.pdf";
  {
    // Leaving this block destroys the painter and then the writer, which completes the PDF before
    // either renderer opens it.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(600, 800), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    // At 72 dots per inch one painter unit is one point, so the coordinates below are page points
    // and the page measures 600 x 800 units.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(50, 60, 200, 120), QColor(200, 40, 40));
    painter.setBrush(QColor(30, 90, 200));
    painter.drawEllipse(QRectF(300, 300, 200, 150));
    painter.setFont(QFont("DejaVu Sans", 28));
    painter.drawText(QPointF(60, 600), "Rendered by PDFium");
  }
  const QImage reference = test_pdf::popplerRender(path, 1, 72);
  const RenderedDocument document = tk::test::run(PdfDocument::openFile(path));
  const QImage rendered = renderToImage(*document->pages()[0], {.fullHeight = 800, .fullWidth = 600});
  ASSERT_EQ(rendered.size(), reference.size());
  const test_pdf::ImageDifference difference = test_pdf::differenceOf(rendered, reference);
  // The two renderers smooth edges and glyphs differently, so the difference is bounded rather
  // than required to be zero.
  EXPECT_LT(difference.mean, 1.0);
  EXPECT_LT(difference.farShare, 0.002);
  tk::test::run(document->dispose());
}

TEST(PdfPageRender, PreCancelledTokenAnswersNoneWithoutAJob) {
  const RenderedDocument document = squarePage();
  PdfPage& page = *document->pages()[0];
  const auto token = page.createCancellationToken();
  token->cancel();
  // Counted after the document was opened, so that only jobs submitted by the two renders could
  // change the number.
  const quint64 jobs = PdfiumWorker::instance().submittedJobCount();
  EXPECT_EQ(tk::test::run(page.render({.fullHeight = 800, .fullWidth = 600, .cancellationToken = token})),
            nullptr);
  // A cancelled token stays cancelled.
  EXPECT_EQ(tk::test::run(page.render({.fullHeight = 800, .fullWidth = 600, .cancellationToken = token})),
            nullptr);
  EXPECT_EQ(PdfiumWorker::instance().submittedJobCount(), jobs);
  tk::test::run(document->dispose());
}

TEST(PdfPageRender, CancelWhileQueuedAnswersNoneWithoutReachingPdfium) {
  const RenderedDocument document = squarePage();
  PdfPage& page = *document->pages()[0];
  // Gives the worker 100 ms of other work first, so that the render requested below is still
  // waiting when its token is cancelled.
  auto busy = PdfiumWorker::instance().compute(
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  // Counts renders that started, not jobs submitted: unlike with a token cancelled beforehand,
  // this request may already be in the queue.
  const quint64 started = PdfRenderJob::startedRenderCount();
  const auto token = page.createCancellationToken();
  auto render = page.render(
      {.fullHeight = 800, .fullWidth = 600, .cancellationToken = token, .priority = PdfRenderPriority::nearby});
  token->cancel();
  EXPECT_EQ(tk::test::run(std::move(render)), nullptr);
  EXPECT_EQ(PdfRenderJob::startedRenderCount(), started);
  tk::test::run(document->dispose());
}

TEST(PdfPageRender, ForeignTokenIsRefusedAndImpossibleSizesAnswerNone) {
  const RenderedDocument document = squarePage();
  PdfPage& page = *document->pages()[0];
  // Both the call and the running of its task are inside the macro, so the exception may come from
  // either.
  EXPECT_THROW(tk::test::run(page.render({.fullHeight = 800,
                                          .fullWidth = 600,
                                          .cancellationToken =
                                              std::make_shared<ExEmptyPageRenderCancellationToken>()})),
               std::invalid_argument);
  const quint64 jobs = PdfiumWorker::instance().submittedJobCount();
  // The first size would need 10,000,000,000 pixels, the second is not finite, and the third asks
  // for an empty region of a valid page. Each has to be turned down before a job is submitted.
  for (const PdfPageRenderRequest& request :
       {PdfPageRenderRequest{.fullHeight = 100000, .fullWidth = 100000},
        PdfPageRenderRequest{.fullHeight = std::numeric_limits<double>::infinity(), .fullWidth = 600},
        PdfPageRenderRequest{.fullHeight = 800, .fullWidth = 600, .width = 0}})
    EXPECT_EQ(tk::test::run(page.render(request)), nullptr);
  EXPECT_EQ(PdfiumWorker::instance().submittedJobCount(), jobs);
  tk::test::run(document->dispose());
}

TEST(PdfImagePdfium, ImagesArePremultipliedOverOpaqueAndTranslucentBackgrounds) {
  struct Case {
    const char* name;
    quint32 background;
    bool dark;
    // As stored: QImage::pixel gives premultiplied pixels as they lie.
    QRgb corner;
  };
  // Backgrounds are written as alpha, red, green, blue. 0x80FF0000 has alpha 128 and red 255,
  // which premultiplies to 255 * 128 / 255 = 128. Dark mode is applied when the image is created,
  // so both opaque cases render the same white background.
  const Case cases[] = {{"opaque", 0xFFFFFFFF, false, qRgb(255, 255, 255)},
                        {"opaque, dark", 0xFFFFFFFF, true, qRgb(0, 0, 0)},
                        {"translucent", 0x80FF0000, false, qRgba(128, 0, 0, 128)}};
  const RenderedDocument document = squarePage();
  for (const Case& c : cases) {
    const auto image = tk::test::run(
        document->pages()[0]->render({.fullHeight = 800, .fullWidth = 600, .backgroundColor = c.background}));
    ASSERT_NE(image, nullptr) << c.name;
    const QImage shown = tk::test::run(image->createImage(c.dark));
    image->dispose();
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
    const QRgb corner = shown.pixel(0, 0);
    EXPECT_EQ(qAlpha(corner), qAlpha(c.corner)) << c.name;
    // Premultiplying rounds, so a colour channel may be off by one, while alpha has to match
    // exactly.
    EXPECT_NEAR(qRed(corner), qRed(c.corner), 1) << c.name;
    EXPECT_NEAR(qGreen(corner), qGreen(c.corner), 1) << c.name;
  }
  tk::test::run(document->dispose());
}

TEST(PdfImagePdfium, DarkModeMirrorsBrightness) {
  struct Row {
    QRgb in;
    QRgb out;
  };
  // The expected values fit adding 255 minus twice the brightness to each channel and clamping.
  // Grey 128 gives 128 + 255 - 256 = 127. Red, with a brightness near 54, gains about 147, so it
  // stays at 255 while green and blue rise to 147; plain inversion would give cyan.
  for (const Row& row : {Row{qRgb(0, 0, 0), qRgb(255, 255, 255)}, Row{qRgb(255, 255, 255), qRgb(0, 0, 0)},
                         Row{qRgb(255, 0, 0), qRgb(255, 147, 147)},
                         Row{qRgb(128, 128, 128), qRgb(127, 127, 127)}}) {
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.setPixel(0, 0, row.in);
    // Works in place on the raw bytes; the single 32-bit pixel is 4 bytes long.
    PdfImagePdfium::invertForDarkMode(pixel.bits(), 4);
    EXPECT_EQ(pixel.pixel(0, 0), row.out) << std::hex << row.in;
  }
}

TEST(PdfImagePdfium, DarkImageIsACopyAndTheBitmapStays) {
  const RenderedDocument document = squarePage();
  const auto image = tk::test::run(document->pages()[0]->render({.fullHeight = 800, .fullWidth = 600}));
  ASSERT_NE(image, nullptr);
  // The dark image is made before the plain one on purpose: if inverting changed the bitmap
  // itself, the plain image would come out with a black corner.
  const QImage dark = tk::test::run(image->createImage(true));
  EXPECT_EQ(dark.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(dark.pixel(125, 675), qRgb(255, 255, 255));
  const QImage plain = tk::test::run(image->createImage());
  image->dispose();
  // The image keeps its pixels after the bitmap was disposed.
  EXPECT_EQ(plain.pixel(0, 0), qRgb(255, 255, 255));
  tk::test::run(document->dispose());
}

}  // namespace
