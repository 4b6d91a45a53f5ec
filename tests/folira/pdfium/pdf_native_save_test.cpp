/*
 * Saves whole documents through the native save and checks the result with pdfium, Poppler and
 * qpdf. Most tests describe the wanted pages with existing(), inserted(), copied() or annotated(),
 * save them into the fixture's temporary directory and read the written file back from disk. There
 * are two ways of writing objects, an update appended for ordinary files and page-by-page writing
 * for encrypted ones, so many tests save the same pages from a source and from its encrypted twin
 * and compare the renderings. The last tests work on an open document instead, to check its
 * geometry, its disposal and objects that arrive while the save is under way.
 */
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_outline_node.h"
#include "folira/pdfium/pdfium_worker.h"

#include "folira/pdfium/support/native_save_support.h"
#include "folira/pdfium/support/test_pdf.h"
#include "support/run_task.h"
#include "toolkit/async/next_loop_turn.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

namespace {

using native_save::inspect;
using test_pdf::Builder;

// Each text starts at (100, 200), a position the fitting test calculates with. `before` goes into
// the content ahead of the text, and `extra` into the page's dictionary.
QString pagesOfText(const QString& dir, const QString& name, const QStringList& texts,
                    const QByteArray& extra = {}, const QByteArray& before = {}) {
  std::vector<test_pdf::Page> pages;
  for (const QString& text : texts)
    pages.push_back({.content = before + test_pdf::textAt(100, 200, text.toLatin1()), .extra = extra});
  return test_pdf::write(dir, name, test_pdf::Builder(pages).build());
}

// Reads from the saved file, so it reflects what was written and not the state of an open
// document. Trimming makes a page without text an empty string.
QStringList textsOfPages(const QString& path) {
  const int count = inspect(path, [](const pdfium::Api& api, pdfium::Document* document) {
    return api.FPDF_GetPageCount(document);
  });
  QStringList texts;
  for (int index = 0; index < count; ++index) texts << native_save::textOfPage(path, index).trimmed();
  return texts;
}

// qpdf's exit status for a check: 0 when it found nothing wrong.
int qpdfCheck(const QString& path) {
  // There is no time limit on the wait. A crash of qpdf gives -1, so it cannot pass for the 0 of a
  // flawless file.
  QProcess qpdf;
  qpdf.start("qpdf", {"--check", path});
  qpdf.waitForFinished(-1);
  return qpdf.exitStatus() == QProcess::NormalExit ? qpdf.exitCode() : -1;
}

// The index is the page's place in the saved document, not in the source: in a list without
// copies, the existing pages take the source's pages in their order.
PdfNativePage existing(int index) { return {.pageIndex = index, .width = 600, .height = 800}; }

PdfNativePage inserted(int index) {
  return {.pageIndex = index, .width = 300, .height = 400, .insertPage = true};
}

// Without a file the source index refers to the document being saved, otherwise to a page of that
// other PDF.
PdfNativePage copied(int index, int source, std::optional<QString> file = {}) {
  return {.pageIndex = index, .sourcePageIndex = source, .sourcePdfPath = file, .width = 600,
          .height = 800};
}

// A page of each kind of object, the picture half transparent.
PdfNativePage annotated(int index) {
  // The text names the index, so two annotated pages never look alike. Tests that count objects
  // rely on there being exactly four here, none with an arrow head.
  PdfNativePage page = existing(index);
  page.objects = {
      PdfNativeRectObject{.left = 60, .top = 100, .width = 200, .height = 40, .pageHeight = 800,
                          .color = int(0xffffe000u), .fillAlpha = 150, .strokeAlpha = 255,
                          .blendMode = PdfNativeBlendMode::multiply},
      PdfNativePathObject{.points = {{60, 300, 0.2}, {200, 340, 1}, {340, 300, 0.5}},
                          .pageHeight = 800, .color = int(0xff1f4fd0u), .width = 6,
                          .usePressure = true},
      PdfNativeTextObject{.text = QStringLiteral("note %1").arg(index), .fontSize = 18,
                          .fontKey = QStringLiteral("latin"), .fontBytes = native_save::latinFont(),
                          .x = 60, .y = 400, .pageHeight = 800, .color = int(0xff202020u)},
      PdfNativeImageObject{.pixels = QByteArray(16 * 16 * 4, char(0x80)), .pixelWidth = 16,
                           .pixelHeight = 16, .x = 300, .y = 500, .width = 80, .height = 80,
                           .pageHeight = 800, .rotation = 0.3}};
  return page;
}

struct PageGeometry {
  float width = 0;
  float height = 0;
  int rotation = 0;
  pdfium::RectF mediaBox{};
  pdfium::RectF cropBox{};
  // Where the first character's origin lies.
  double originX = 0;
  double originY = 0;
};

// Page and text page live only inside the callback and are closed there, the text page before the
// page it was made from. A page without characters keeps the origin (0, 0).
PageGeometry geometryOf(const QString& path, int pageIndex) {
  return inspect(path, [pageIndex](const pdfium::Api& api, pdfium::Document* document) {
    PageGeometry geometry;
    pdfium::Page* page = api.FPDF_LoadPage(document, pageIndex);
    geometry.width = api.FPDF_GetPageWidthF(page);
    geometry.height = api.FPDF_GetPageHeightF(page);
    geometry.rotation = api.FPDFPage_GetRotation(page);
    pdfium::RectF& media = geometry.mediaBox;
    pdfium::RectF& crop = geometry.cropBox;
    api.FPDFPage_GetMediaBox(page, &media.left, &media.bottom, &media.right, &media.top);
    api.FPDFPage_GetCropBox(page, &crop.left, &crop.bottom, &crop.right, &crop.top);
    pdfium::TextPage* text = api.FPDFText_LoadPage(page);
    if (api.FPDFText_CountChars(text) > 0)
      api.FPDFText_GetCharOrigin(text, 0, &geometry.originX, &geometry.originY);
    api.FPDFText_ClosePage(text);
    api.FPDF_ClosePage(page);
    return geometry;
  });
}

class PdfNativeSave : public testing::Test {
 protected:
  QString output(const QString& name = "out.pdf") const { return dir.path() + "/" + name; }
  QString threePages() const { return pagesOfText(dir.path(), "three.pdf", {"one", "two", "three"}); }
  // openFile() returns the general document type, while the saving methods under test are called
  // on the pdfium one.
  static std::shared_ptr<PdfDocumentPdfium> openPdfium(const QString& path) {
    return std::dynamic_pointer_cast<PdfDocumentPdfium>(tk::test::run(PdfDocument::openFile(path)));
  }

  // Each test has its own fixture and so its own directory, which is deleted with it; equal file
  // names in different tests do not meet.
  QTemporaryDir dir;
};

TEST_F(PdfNativeSave, InsertsExtensionPagesInPlaceBetweenTheExistingPages) {
  // The list is deliberately out of order: the indexes decide. Places 0, 2 and 4 receive the three
  // source pages and places 1 and 3 the blank ones.
  native_save::save(threePages(), output(),
                    {existing(0), inserted(3), existing(2), inserted(1), existing(4)});
  EXPECT_EQ(textsOfPages(output()), (QStringList{"one", "", "two", "", "three"}));
  EXPECT_EQ(geometryOf(output(), 1).width, 300);
  EXPECT_EQ(geometryOf(output(), 3).height, 400);
}

TEST_F(PdfNativeSave, OnlyInsertedPagesReplaceTheDocumentAndAnEmptyListLeavesNoPage) {
  // A source page survives only if the list has a place for it. Two inserted pages thus push out
  // all three, and an empty list still writes a file, with no pages in it.
  native_save::save(threePages(), output("inserted.pdf"), {inserted(0), inserted(1)});
  EXPECT_EQ(textsOfPages(output("inserted.pdf")), (QStringList{"", ""}));
  native_save::save(threePages(), output("empty.pdf"), {});
  EXPECT_TRUE(textsOfPages(output("empty.pdf")).isEmpty());
}

TEST_F(PdfNativeSave, RebuildsFromCopiesOfThisAndOtherFilesWithBlankPages) {
  const QString other = pagesOfText(dir.path(), "other.pdf", {"alpha", "beta"});
  // Once the list contains copies, a page without a source is a blank one: existing(2) comes out
  // empty and does not show "three". The same source page may also be copied twice, as pages 0 and
  // 4 are.
  native_save::save(threePages(), output(),
                    {copied(0, 2), copied(1, 1, other), existing(2), copied(3, 0, other),
                     copied(4, 2)});
  EXPECT_EQ(textsOfPages(output()), (QStringList{"three", "beta", "", "alpha", "three"}));
}

// Every page copied into its own place, or all but one (the arrangement
// then differs): the pages show what the same pages kept in place show.
TEST_F(PdfNativeSave, CopiesOfEveryPageInItsPlaceDrawWhatThePagesKeptInPlaceDraw) {
  const QString source = threePages();
  // Sets a source on an annotated page, so it carries the same objects as its counterpart kept in
  // place and differs only in how the page gets into the file.
  const auto annotatedCopy = [](int index) {
    PdfNativePage page = annotated(index);
    page.sourcePageIndex = index;
    return page;
  };
  native_save::save(source, output("kept.pdf"), {annotated(0), existing(1), annotated(2)});
  native_save::save(source, output("copied.pdf"), {annotatedCopy(0), copied(1, 1), annotatedCopy(2)});
  // With two of three pages the arrangement no longer equals the source's, so this save cannot
  // simply leave the page list as it was.
  native_save::save(source, output("fewer.pdf"), {annotatedCopy(0), copied(1, 1)});
  EXPECT_EQ(qpdfCheck(output("copied.pdf")), 0);
  EXPECT_EQ(textsOfPages(output("copied.pdf")), textsOfPages(output("kept.pdf")));
  EXPECT_EQ(textsOfPages(output("fewer.pdf")), textsOfPages(output("kept.pdf")).first(2));
  for (int number = 1; number <= 3; ++number)
    EXPECT_EQ(native_save::renderWithPoppler(output("copied.pdf"), number, 72),
              native_save::renderWithPoppler(output("kept.pdf"), number, 72))
        << number;
}

// Copies of one page beside each other, each written over with objects of
// its own: no page draws another's objects, whether the objects go into an
// update or page by page into the document.
TEST_F(PdfNativeSave, CopiesOfOnePageDrawOnlyTheirOwnObjects) {
  const QString source = threePages();
  const auto copyOf = [](int index, int sourcePage, bool annotate) {
    PdfNativePage page = copied(index, sourcePage);
    if (annotate) page.objects = annotated(index).objects;
    return page;
  };
  // Three copies of source page 1 stand side by side, the middle one without objects. It shows
  // whether objects meant for its neighbours leak into content the copies share.
  const std::vector<PdfNativePage> pages = {copyOf(0, 1, true), copyOf(1, 1, false), copyOf(2, 1, true),
                                            copyOf(3, 0, false)};
  // The plain source is written through an update, its encrypted twin page by page.
  for (const QString& from : {source, test_pdf::encrypt(source, "")}) {
    SCOPED_TRACE(from.toStdString());
    native_save::save(from, output(), pages);
    const QStringList texts = textsOfPages(output());
    EXPECT_EQ(texts[1], "two");
    EXPECT_TRUE(texts[2].startsWith("two") && texts[2].endsWith("note 2")) << texts[2].toStdString();
    EXPECT_EQ(texts[3], "one");
    // Poppler's page numbers start at 1 and the indexes of the other helpers at 0, so this is the
    // copy without objects, which must look like the source page.
    EXPECT_EQ(native_save::renderWithPoppler(output(), 2, 72), native_save::renderWithPoppler(source, 2, 72));
    EXPECT_NE(native_save::renderWithPoppler(output(), 1, 72), native_save::renderWithPoppler(output(), 3, 72))
        << "each copy draws its own text";
  }
}

// Counts the names in the raw bytes, so a soft mask, an image itself, is counted as well. The -1
// for an unreadable file equals none of the expected counts.
qsizetype imageObjectsIn(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().count("/Subtype /Image");
}

struct PlacedPicturesCase {
  const char* what;
  QByteArray second;
  bool secondOpaque;
  qsizetype imageObjects;
};

// A picture placed again is written once, whether its placements share one
// buffer or hold equal pixels each; pixels that differ in one byte, or are
// drawn with their alpha, are an image of their own.
TEST_F(PdfNativeSave, APictureOfEqualPixelsIsWrittenOnce) {
  const QByteArray pixels(8 * 8 * 4, char(0x80));
  // The copy gets a buffer of its own when it is written to, so `pixels` keeps its value for the
  // other cases.
  QByteArray oneByteOff = pixels;
  oneByteOff[100] = char(0x81);
  // The last case needs three images: the opaque picture, the same pixels drawn with alpha, and
  // the soft mask that holds this alpha.
  const PlacedPicturesCase cases[] = {
      {"the same buffer", pixels, true, 1},
      {"equal pixels", QByteArray(8 * 8 * 4, char(0x80)), true, 1},
      {"one byte off", oneByteOff, true, 2},
      {"with alpha", pixels, false, 3},
  };
  const auto picture = [](const QByteArray& bytes, bool opaque) {
    return PdfNativeImageObject{.pixels = bytes, .pixelWidth = 8, .pixelHeight = 8, .x = 60, .y = 60, .width = 90,
                                .height = 90, .pageHeight = 800, .opaque = opaque};
  };
  for (const PlacedPicturesCase& placed : cases) {
    SCOPED_TRACE(placed.what);
    // The picture stands on the first page and again on the second, beside the one the case is
    // about. Writing it once therefore has to work across pages as well as within one.
    PdfNativePage first = existing(0);
    first.objects = {picture(pixels, true)};
    PdfNativePage second = existing(1);
    second.objects = {picture(placed.second, placed.secondOpaque), picture(pixels, true)};
    native_save::save(threePages(), output(), {first, second});
    EXPECT_EQ(imageObjectsIn(output()), placed.imageObjects);
    EXPECT_EQ(qpdfCheck(output()), 0);
  }
}

// The samples of an opaque PNG file are written as they are, a picture of
// its own beside equal pixels; updated or written page by page, the page
// draws what the same pixels draw.
TEST_F(PdfNativeSave, PngSamplesDrawWhatTheirPixelsDraw) {
  QImage rgb(23, 17, QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) rgb.setPixel(x, y, qRgb(x * 11, y * 15, (x * y * 7) % 256));
  for (const QImage& image : {rgb, rgb.convertToFormat(QImage::Format_Grayscale8)}) {
    SCOPED_TRACE(image.isGrayscale() ? "grey" : "rgb");
    QByteArray file;
    QBuffer buffer(&file);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    const std::optional<PdfNativePngSamples> png = PdfNativePngSamples::of(file);
    ASSERT_TRUE(png);
    // Leaves the pixels out: each placement then receives either the PNG samples or the decoded
    // pixels, with everything else equal.
    const auto picture = [&](double y) {
      return PdfNativeImageObject{.pixelWidth = image.width(), .pixelHeight = image.height(), .x = 60, .y = y,
                                  .width = 230, .height = 170, .pageHeight = 800, .rotation = 0.3, .opaque = true};
    };
    PdfNativeImageObject stored = picture(60);
    stored.png = png;
    PdfNativeImageObject decoded = picture(60);
    decoded.pixels = png->bgrx();
    // Page one draws two pictures from the PNG samples and page two draws the same two from
    // decoded pixels. The source pages both say "twin", so the finished pages must look the same.
    PdfNativePage first = existing(0);
    first.objects = {stored, picture(400)};
    std::get<PdfNativeImageObject>(first.objects[1]).png = png;
    PdfNativePage second = existing(1);
    second.objects = {decoded, picture(400)};
    std::get<PdfNativeImageObject>(second.objects[1]).pixels = decoded.pixels;
    const QString source = pagesOfText(dir.path(), "twins.pdf", {"twin", "twin"});
    native_save::save(source, output("updated.pdf"), {first, second});
    native_save::save(test_pdf::encrypt(source, ""), output("in-place.pdf"), {first, second});
    EXPECT_EQ(qpdfCheck(output("updated.pdf")), 0);
    // Two images for four placements: one with the PNG's samples and one with the pixels. The two
    // forms are not merged, though they show the same picture.
    EXPECT_EQ(imageObjectsIn(output("updated.pdf")), 2);
    QFile updated(output("updated.pdf"));
    ASSERT_TRUE(updated.open(QIODevice::ReadOnly));
    // The compressed stream has to appear byte for byte, which shows that it was not inflated and
    // packed anew.
    EXPECT_TRUE(updated.readAll().contains(png->zlib));
    for (const QString& written : {output("updated.pdf"), output("in-place.pdf")}) {
      SCOPED_TRACE(written.toStdString());
      const QImage drawn = native_save::renderWithPoppler(written, 1, 150);
      // Equal pages alone would also pass if neither drew its pictures, so the page must differ
      // from the source page too.
      EXPECT_EQ(drawn, native_save::renderWithPoppler(written, 2, 150));
      EXPECT_NE(drawn, native_save::renderWithPoppler(source, 1, 150));
    }
  }
}

TEST_F(PdfNativeSave, FitsCopiedPagesUprightAndCentredIntoTheTarget) {
  const QString upright = pagesOfText(dir.path(), "upright.pdf", {"A"});
  const QString turned = pagesOfText(dir.path(), "turned.pdf", {"A"}, "/Rotate 90");
  for (const QString& source : {upright, turned}) {
    PdfNativePage page = copied(0, 0);
    page.fitToPage = true;
    // The target is square and the page is not, so one direction is filled and the other centred:
    // 300 / 800 = 0.375, and 600 × 0.375 = 225 leaves (300 - 225) / 2 = 37.5 on either side.
    page.width = page.height = 300;
    native_save::save(source, output(), {page});
    const PageGeometry geometry = geometryOf(output(), 0);
    // The rotation is worked into the copied content, and the new page itself has none.
    EXPECT_EQ(geometry.rotation, 0);
    EXPECT_EQ(geometry.width, 300);
    EXPECT_EQ(geometry.height, 300);
    // s = 0.375 both times: upright, dx = 37.5; turned (800 × 600 as
    // displayed), dy = 37.5 and the text sits where the turned page showed it.
    const bool isTurned = source == turned;
    // A quarter turn clockwise takes the text's origin from (100, 200) to (200, 500) on the 800 ×
    // 600 page. Scaled and shifted that is (75, 37.5 + 187.5) = (75, 225).
    EXPECT_NEAR(geometry.originX, isTurned ? 75 : 37.5 + 100 * 0.375, 0.01) << source.toStdString();
    EXPECT_NEAR(geometry.originY, isTurned ? 37.5 + (600 - 100) * 0.375 : 200 * 0.375, 0.01);
  }
}

struct BoxCase {
  int rotation;
  // Expected media box after margins left 1, right 2, top 3, bottom 4 on
  // [0 0 600 800].
  pdfium::RectF expected;
};

TEST_F(PdfNativeSave, EnlargesBothBoxesByTheMarginsOfTheDisplayedSides) {
  // Margins belong to the sides as displayed and have to be led back to the unrotated box. At 90
  // degrees the page's left side is shown on top, so the top margin 3 moves left to -3; in the
  // same way right 2 raises top to 802, bottom 4 widens right to 604 and left 1 lowers bottom to
  // -1.
  const BoxCase cases[] = {
      {0, {.left = -1, .top = 803, .right = 602, .bottom = -4}},
      {90, {.left = -3, .top = 802, .right = 604, .bottom = -1}},
      {180, {.left = -2, .top = 804, .right = 601, .bottom = -3}},
      {270, {.left = -4, .top = 801, .right = 603, .bottom = -2}},
  };
  for (const BoxCase& box : cases) {
    const QString source = pagesOfText(dir.path(), "rotated.pdf", {"x"},
                                       "/Rotate " + QByteArray::number(box.rotation));
    PdfNativePage page = existing(0);
    page.leftExpand = 1, page.rightExpand = 2, page.topExpand = 3, page.bottomExpand = 4;
    native_save::save(source, output(), {page});
    const PageGeometry geometry = geometryOf(output(), 0);
    // Both boxes must grow alike; an enlarged media box alone would leave the margins hidden
    // outside the crop box.
    for (const pdfium::RectF& written : {geometry.mediaBox, geometry.cropBox}) {
      EXPECT_EQ(written.left, box.expected.left) << box.rotation;
      EXPECT_EQ(written.bottom, box.expected.bottom) << box.rotation;
      EXPECT_EQ(written.right, box.expected.right) << box.rotation;
      EXPECT_EQ(written.top, box.expected.top) << box.rotation;
    }
  }
}

TEST_F(PdfNativeSave, EnlargesAnOwnCropBoxAndLeavesBoxesWithoutMarginsOrOnInsertedPages) {
  // The crop box is smaller than the page, so the two boxes have to move separately: a left margin
  // of 5 takes the media box from 0 to -5 and the crop box from 10 to 5.
  const QString source = pagesOfText(dir.path(), "cropped.pdf", {"x", "y"}, "/CropBox [10 20 590 780]");
  PdfNativePage widened = existing(0);
  widened.leftExpand = 5;
  PdfNativePage untouched = existing(1);
  PdfNativePage blank = inserted(2);
  // An inserted page is made in its target size, and its margins are ignored: the left edge stays
  // at 0.
  blank.leftExpand = 50;
  native_save::save(source, output(), {widened, untouched, blank});
  const PageGeometry first = geometryOf(output(), 0);
  EXPECT_EQ(first.mediaBox.left, -5);
  EXPECT_EQ(first.cropBox.left, 5);
  EXPECT_EQ(first.cropBox.right, 590);
  EXPECT_EQ(geometryOf(output(), 1).cropBox.left, 10);
  EXPECT_EQ(geometryOf(output(), 2).mediaBox.left, 0);
}

TEST_F(PdfNativeSave, AFailedSaveWritesNoFileAndKeepsAnEarlierOne) {
  const QString source = threePages();
  // Puts a file at the target first, so that the failing save has something it could destroy.
  QFile earlier(output());
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier");
  earlier.close();
  try {
    // The first page is a valid copy and only the second asks for a missing one, so the save fails
    // when part of the work may already be done.
    native_save::save(source, output(), {copied(0, 0), copied(1, 99)});
    FAIL() << "the copy of a missing page saved";
  } catch (const PdfiumJobFailure& failure) {
    EXPECT_STREQ(failure.what(), "PdfException: 复制 PDF 原生页面失败：99");
  }
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "earlier");
  // The two files are the source and the earlier output; a temporary file left behind by the
  // failed save would be a third.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

  // Two more ways to fail: a target directory that does not exist, and a copy from a PDF that does
  // not exist. Neither may leave a file at the target.
  EXPECT_THROW(native_save::save(source, dir.path() + "/missing/out.pdf", {existing(0)}),
               PdfiumJobFailure);
  EXPECT_FALSE(QFile::exists(dir.path() + "/missing/out.pdf"));
  EXPECT_THROW(native_save::save(source, output("x.pdf"), {copied(0, 0, dir.path() + "/none.pdf")}),
               PdfiumJobFailure);
  EXPECT_FALSE(QFile::exists(output("x.pdf")));
}

TEST_F(PdfNativeSave, RefusesToWriteOverAFileItReads) {
  const QString source = threePages();
  const QString other = pagesOfText(dir.path(), "other.pdf", {"alpha"});
  const QString before = textsOfPages(source).join(",");
  // Raised as a PdfException, where the failures in the test above arrive as PdfiumJobFailure.
  EXPECT_THROW(native_save::save(source, source, {existing(0)}), PdfException);
  // The target names the second source through "/./", so comparing the paths as plain strings
  // would miss that they are the same file.
  EXPECT_THROW(native_save::save(source, dir.path() + "/./other.pdf", {copied(0, 0, other)}),
               PdfException);
  EXPECT_EQ(textsOfPages(source).join(","), before);
}

TEST_F(PdfNativeSave, LinksAndBookmarksStillLeadToThePagesThatReceivedObjects) {
  // The two links use the two forms a PDF allows, a destination of their own and a GoTo action.
  // Both name their page by object reference, so they lead astray if a save replaces the page
  // objects.
  const QByteArray link = "<< /Type /Annot /Subtype /Link ";
  Builder builder({
      {.content = test_pdf::textAt(72, 500, "contents"),
       .annotations = {link + "/Rect [72 700 200 680] /Dest [" + Builder::pageRef(2) + " /Fit] >>",
                       link + "/Rect [72 600 200 620] /A << /S /GoTo /D [" + Builder::pageRef(3) +
                           " /XYZ 0 400 0] >> >>"}},
      {.content = test_pdf::textAt(72, 500, "one")},
      {.content = test_pdf::textAt(72, 500, "two")},
      {.content = test_pdf::textAt(72, 500, "three")},
  });
  // The number is taken before the objects are added, and the entry refers to outlines + 1. The
  // two addObject() calls must follow directly and in this order for the references to fit.
  const int outlines = builder.nextObjectNumber();
  const auto ref = &Builder::objectRef;
  builder.addObject("<< /Type /Outlines /First " + ref(outlines + 1) + " /Last " + ref(outlines + 1) +
                    " /Count 1 >>");
  builder.addObject("<< /Title (Two) /Parent " + ref(outlines) + " /Dest [" + Builder::pageRef(2) +
                    " /FitH 300] >>");
  builder.setOutlines(outlines);
  const QString source = test_pdf::write(dir.path(), "linked.pdf", builder.build());

  // Every page receives objects, so the targets of the links and the bookmark are all rewritten.
  native_save::save(source, output(), {annotated(0), annotated(1), annotated(2), annotated(3)});

  const auto document = tk::test::run(PdfDocument::openFile(output()));
  const std::vector<PdfLink> links = tk::test::run(document->pages()[0]->loadLinks());
  ASSERT_EQ(links.size(), 2u);
  // Page references in the builder count from 0 and destinations from 1, so pageRef(2) is read
  // back as page 3.
  EXPECT_EQ(links[0].dest, (PdfDest{3, PdfDestCommand::fit, {}}));
  EXPECT_EQ(links[1].dest, (PdfDest{4, PdfDestCommand::xyz, {0.0, 400.0, 0.0}}));
  const std::vector<PdfOutlineNode> outline = tk::test::run(document->loadOutline());
  const std::vector<PdfOutlineNode> expected = {{"Two", PdfDest{3, PdfDestCommand::fitH, {300.0}}, {}}};
  EXPECT_EQ(outline, expected);
  tk::test::run(document->dispose());
  // The page's own text and the four objects of annotated().
  EXPECT_EQ(native_save::objectsOfPage(output(), 2).size(), 5u);
  EXPECT_EQ(textsOfPages(output()), QStringList({"contents\r\nnote 0", "one\r\nnote 1",
                                                 "two\r\nnote 2", "three\r\nnote 3"}));
}

TEST_F(PdfNativeSave, APageOfALongDocumentRendersAsTheSamePageSavedAlone) {
  QStringList texts;
  std::vector<PdfNativePage> pages;
  for (int index = 0; index < 12; ++index) {
    // The pages have the same text of their own, so page 7 of the long document and the single
    // page differ in nothing but their surroundings.
    texts << QStringLiteral("page");
    pages.push_back(annotated(index));
  }
  native_save::save(pagesOfText(dir.path(), "long.pdf", texts), output("long-out.pdf"), pages);
  // The objects of page 7, with "note 7", go onto the first page of a document with one page.
  PdfNativePage lone = annotated(7);
  lone.pageIndex = 0;
  native_save::save(pagesOfText(dir.path(), "alone.pdf", {"page"}), output("alone-out.pdf"), {lone});
  const QImage alone = native_save::renderWithPoppler(output("alone-out.pdf"), 1, 72);
  ASSERT_EQ(alone.size(), QSize(600, 800));
  EXPECT_EQ(native_save::renderWithPoppler(output("long-out.pdf"), 8, 72), alone);
  // Poppler's page 7 carries "note 6". That it looks different shows the comparison above would
  // notice objects from the wrong page.
  const QImage neighbour = native_save::renderWithPoppler(output("long-out.pdf"), 7, 72);
  EXPECT_NE(neighbour, alone) << "the run of text differs from page to page";
}

// Pages without text are written a few at a time and pages with text many
// at a time: runs of either kind, and pages of both, each draw what the
// page-by-page writing draws.
TEST_F(PdfNativeSave, RunsOfPagesWithAndWithoutTextDrawWhatThePageByPageWritingDraws) {
  // Each letter is a page: "p" has no text object, "t" keeps it. The first string is one long run
  // of textless pages, and the second switches between the kinds after runs of different lengths.
  const QString textless = "pppppppppp";
  const QString mixed = "ptttptppppptppp";
  for (const QString& kinds : {textless, mixed}) {
    SCOPED_TRACE(kinds.toStdString());
    QStringList texts;
    std::vector<PdfNativePage> pages;
    for (int index = 0; index < kinds.size(); ++index) {
      texts << QStringLiteral("page %1").arg(index);
      PdfNativePage page = annotated(index);
      // Only the run of text added by annotated() goes; the page's own content keeps its text.
      if (kinds[index] == 'p')
        std::erase_if(page.objects, [](const PdfNativeObject& object) {
          return std::holds_alternative<PdfNativeTextObject>(object);
        });
      pages.push_back(std::move(page));
    }
    const QString source = pagesOfText(dir.path(), "runs.pdf", texts);
    native_save::save(source, output("updated.pdf"), pages);
    native_save::save(test_pdf::encrypt(source, ""), output("in-place.pdf"), pages);
    for (int number = 1; number <= int(kinds.size()); ++number)
      EXPECT_EQ(native_save::renderWithPoppler(output("updated.pdf"), number, 72),
                native_save::renderWithPoppler(output("in-place.pdf"), number, 72))
          << number;
  }
}

// An encrypted file has its objects written page by page into the document
// itself; every other file gets them through an update of its pages. Both
// must draw the same pages, on files whose resource names already look like
// the generated ones too (a file saved before).
TEST_F(PdfNativeSave, TheUpdatedFileDrawsWhatThePageByPageWritingDraws) {
  // The sources differ in what surrounds the new objects: the page's rotation and crop box, and
  // the state its own content leaves behind. The objects must land in the same place in each of
  // them.
  const QString plain = pagesOfText(dir.path(), "plain.pdf", {"one", "two", "three"});
  const QString turned = pagesOfText(dir.path(), "turned.pdf", {"one", "two", "three"},
                                     "/Rotate 90 /CropBox [10 20 590 780]");
  // Content that ends under a transformation of its own, with or without
  // content the save cannot follow, and content that undoes the one it
  // applies.
  const QString moved = pagesOfText(dir.path(), "moved.pdf", {"one", "two", "three"}, {},
                                    "0.8 0.1 -0.1 0.8 40 30.3 cm 1 0 0 -1 0 700 cm\n");
  const QString pictured = pagesOfText(dir.path(), "pictured.pdf", {"one", "two", "three"}, {},
                                       "0.8 0.1 -0.1 0.8 40 30 cm q 9 0 0 9 5 5 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q\n");
  const QString restored = pagesOfText(dir.path(), "restored.pdf", {"one", "two", "three"}, {},
                                       "q 2 0 0 2 0 0 cm 0 0 m 50 50 l S Q\n");
  // Saved once already, so its pages hold resources the save itself has named. New objects must
  // not take over those names.
  native_save::save(plain, output("saved-before.pdf"), {annotated(0), annotated(1), annotated(2)});
  // Objects packed into object streams, found through a cross-reference stream.
  const QString packed = output("packed.pdf");
  ASSERT_EQ(QProcess::execute("qpdf", {"--object-streams=generate", plain, packed}), 0);
  for (const QString& source : {plain, turned, moved, pictured, restored, output("saved-before.pdf"), packed}) {
    SCOPED_TRACE(source.toStdString());
    const std::vector<PdfNativePage> pages = {annotated(0), existing(1), annotated(2)};
    native_save::save(source, output("updated.pdf"), pages);
    // Encryption with an empty password leads the same pages down the other way of writing.
    native_save::save(test_pdf::encrypt(source, ""), output("in-place.pdf"), pages);
    QFile inPlace(output("in-place.pdf"));
    ASSERT_TRUE(inPlace.open(QIODevice::ReadOnly));
    // Makes sure the output really is an encrypted file, for otherwise both outputs might stem
    // from the same way of writing and the comparison would prove nothing.
    ASSERT_TRUE(inPlace.readAll().contains("/Encrypt"));
    EXPECT_EQ(qpdfCheck(output("updated.pdf")), 0);
    for (int number = 1; number <= 3; ++number) {
      const QImage updated = native_save::renderWithPoppler(output("updated.pdf"), number, 72);
      EXPECT_EQ(updated, native_save::renderWithPoppler(output("in-place.pdf"), number, 72)) << number;
      // The middle page has no objects and must look as in the source; the outer two must differ
      // from it, which shows that their objects are drawn at all.
      EXPECT_EQ(updated == native_save::renderWithPoppler(source, number, 72), number == 2) << number;
    }
    // Counted relative to the source, as its pages start with different numbers of objects: the
    // file saved before already has the four of its first save.
    EXPECT_EQ(native_save::objectsOfPage(output("updated.pdf"), 0).size(),
              native_save::objectsOfPage(source, 0).size() + 4);
  }
}

// The remaining kinds, text between pictures and translucent colours: the
// update draws them as the page-by-page writing does.
TEST_F(PdfNativeSave, TheUpdatedFileDrawsEveryKindOfObjectInItsOrder) {
  PdfNativePage page = existing(0);
  page.originX = 12.5;
  const QByteArray font = native_save::latinFont();
  const auto text = [&](double y) {
    return PdfNativeTextObject{.text = QStringLiteral("over"), .fontSize = 30, .fontKey = QStringLiteral("latin"),
                               .fontBytes = font, .x = 70, .y = y, .pageHeight = 800, .color = int(0xc0d02020u),
                               .rotation = 0.4, .pivotX = 70, .pivotY = y};
  };
  const auto picture = [](double y, bool opaque) {
    return PdfNativeImageObject{.pixels = QByteArray(8 * 8 * 4, char(opaque ? 0xff : 0x60)), .pixelWidth = 8,
                                .pixelHeight = 8, .x = 60, .y = y, .width = 120, .height = 90,
                                .pageHeight = 800, .opaque = opaque};
  };
  // Pictures and text overlap and alternate, so drawing all pictures first or all text last would
  // change the rendering. The paths bring in what annotated() lacks, such as opacity, offsets,
  // caps, joins and arrow heads.
  page.objects = {
      picture(60, true), text(100), picture(80, false), text(130),
      PdfNativePathObject{.points = {{50.3, 400.7, 1}, {230.1, 460.2, 1}, {420, 390, 1}},
                          .pageHeight = 800, .color = int(0xff208020u), .opacity = 120, .width = 3.3,
                          .arrowType = 2, .lineCap = 0, .lineJoin = 2},
      PdfNativePathObject{.contours = std::vector<PdfNativePolygon>{{{0, 0, 1}, {80.4, 10.1, 1}, {20.7, 60.9, 1}},
                                                                    {{30, 5, 1}, {90, 40, 1}, {10, 70, 1}}},
                          .points = {{0, 0, 1}, {40, 30, 1}}, .offsetX = 300, .offsetY = 500, .pageHeight = 800,
                          .color = int(0xff2040c0u), .width = 2, .arrowType = 1,
                          .blendMode = PdfNativeBlendMode::multiply},
      PdfNativeRectObject{.left = 280, .top = 480, .width = 150.3, .height = 70.7, .pageHeight = 800,
                          .color = int(0xffffe000u), .fillAlpha = 150, .strokeAlpha = 255,
                          .blendMode = PdfNativeBlendMode::multiply}};
  const QString source = threePages();
  native_save::save(source, output("updated.pdf"), {page});
  native_save::save(test_pdf::encrypt(source, ""), output("in-place.pdf"), {page});
  EXPECT_EQ(qpdfCheck(output("updated.pdf")), 0);
  // The coordinates are not whole numbers, and a second resolution shows small differences in
  // placement that rounding to pixels may hide at the first.
  for (const int dpi : {72, 150})
    EXPECT_EQ(native_save::renderWithPoppler(output("updated.pdf"), 1, dpi),
              native_save::renderWithPoppler(output("in-place.pdf"), 1, dpi))
        << dpi;
  // Seven objects in the list plus three heads, two for arrowType 2 and one for arrowType 1, make
  // ten more than the source page has.
  EXPECT_EQ(native_save::objectsOfPage(output("updated.pdf"), 0).size(),
            native_save::objectsOfPage(source, 0).size() + page.objects.size() + 3)
      << "each arrow head is an object of its own";
}

// Runs of two fonts, one of them translucent, interleaved on pages among
// other objects: each page draws what the page-by-page writing draws.
TEST_F(PdfNativeSave, RunsOfSeveralFontsDrawWhatThePageByPageWritingDraws) {
  const auto run = [](const QString& key, const QByteArray& font, const QString& text, double y, int color) {
    return PdfNativeTextObject{.text = text, .fontSize = 24, .fontKey = key, .fontBytes = font, .x = 60, .y = y,
                               .pageHeight = 800, .color = color, .rotation = 0.2, .pivotX = 60, .pivotY = y};
  };
  const QByteArray latin = native_save::latinFont();
  const QByteArray cjk = native_save::cjkFont();
  std::vector<PdfNativePage> pages;
  for (int index = 0; index < 3; ++index) {
    PdfNativePage page = annotated(index);
    // Goes in directly after the highlight, so the order on the page is CJK, path, Latin, picture,
    // Latin: the font changes between runs that other objects separate.
    page.objects.insert(page.objects.begin() + 1, run("cjk", cjk, QStringLiteral("学册 %1").arg(index), 200,
                                                      int(0x80c02020u)));
    page.objects.push_back(run("latin", latin, QStringLiteral("after %1").arg(index), 600, int(0xff2020c0u)));
    pages.push_back(std::move(page));
  }
  // These characters occur in no other run, so the font shared by the pages must also cover what a
  // single page needs.
  pages[1].objects.push_back(run("cjk", cjk, QStringLiteral("岚屿"), 700, int(0xff208020u)));
  const QString source = threePages();
  native_save::save(source, output("updated.pdf"), pages);
  native_save::save(test_pdf::encrypt(source, ""), output("in-place.pdf"), pages);
  EXPECT_EQ(qpdfCheck(output("updated.pdf")), 0);
  for (int number = 1; number <= 3; ++number)
    EXPECT_EQ(native_save::renderWithPoppler(output("updated.pdf"), number, 72),
              native_save::renderWithPoppler(output("in-place.pdf"), number, 72))
        << number;
  // Equal pictures do not show that the characters can be read back, so the extracted text is
  // compared as well.
  EXPECT_EQ(textsOfPages(output("updated.pdf")), textsOfPages(output("in-place.pdf")));
}

// The save arranges the document's pages anew in memory; its page objects
// keep the geometry of the file's pages, those never read before too.
TEST_F(PdfNativeSave, PagesKeepTheirOwnGeometryAfterASaveRearrangedTheDocument) {
  // With 300 pages the last one is far from anything opened so far, and its rotation and crop box
  // set it apart from the rest.
  std::vector<test_pdf::Page> pages(300);
  pages.back().extra = "/Rotate 90 /CropBox [20 30 500 760]";
  const QString source = test_pdf::write(dir.path(), "long.pdf", test_pdf::Builder(pages).build());
  const auto document = openPdfium(source);
  // The saved file has two pages, while the document goes on being used with its 300.
  tk::test::run(document->saveWithNativeObjects(output(), {copied(0, 299), copied(1, 0)}));
  const PdfPage& last = *document->pages().back();
  EXPECT_EQ(last.rotation(), PdfPageRotation::clockwise90);
  // The crop box is 500 - 20 = 480 wide and 760 - 30 = 730 high; the quarter turn swaps the two.
  EXPECT_EQ(last.size(), QSizeF(730, 480));
  EXPECT_DOUBLE_EQ(last.visibleLeft(), 20);
  EXPECT_DOUBLE_EQ(last.visibleBottom(), 30);
  tk::test::run(document->dispose());
}

// The save that ends a document's use reads nothing of its pages first and
// closes the document after it, whether it wrote its file or failed.
TEST_F(PdfNativeSave, TheLastSaveOfADocumentDisposesItAfterASuccessAndAFailure) {
  const QString source = threePages();
  const std::vector<PdfNativePage> pages = {existing(0), annotated(1), existing(2)};
  // The ordinary save of the same pages gives the file the disposing save is measured against.
  native_save::save(source, output("reference.pdf"), pages);
  const auto saved = openPdfium(source);
  tk::test::run(saved->saveWithNativeObjectsAndDispose(output(), pages));
  EXPECT_TRUE(saved->isDisposed());
  EXPECT_EQ(native_save::renderWithPoppler(output(), 2, 72),
            native_save::renderWithPoppler(output("reference.pdf"), 2, 72));
  EXPECT_EQ(textsOfPages(output()), textsOfPages(output("reference.pdf")));

  const auto failed = openPdfium(source);
  // The failure must reach the caller, and the document must still be closed by the time it does.
  EXPECT_THROW(tk::test::run(failed->saveWithNativeObjectsAndDispose(output("x.pdf"), {copied(0, 99)})),
               PdfiumJobFailure);
  EXPECT_TRUE(failed->isDisposed());
  EXPECT_FALSE(QFile::exists(output("x.pdf")));
  // A disposed document raises std::logic_error, a misuse by the caller and not a failed job.
  EXPECT_THROW(tk::test::run(failed->saveWithNativeObjectsAndDispose(output("x.pdf"), {})), std::logic_error);
}

using PageObjects = PdfDocumentPdfium::PageObjects;

// Objects that come a loop turn later, as a caller still making them gives
// them; or their failure.
QCoro::Task<PageObjects> objectsLater(PageObjects objects, bool fail) {
  // The objects are passed by value, so the coroutine owns them while it is suspended and the
  // caller's copy may go away.
  co_await tk::nextLoopTurn();
  if (fail) throw std::runtime_error("objects failed");
  co_return objects;
}

// Pages given out of their order, objects for a page not named as one that
// may receive them and none for one that is: the save that arranges the
// pages while their objects are made writes what the save given them at
// once writes.
TEST_F(PdfNativeSave, ObjectsGivenWhileThePagesAreArrangedDrawWhatTheyDrawGivenAtOnce) {
  const QString source = threePages();
  // Listed as pages 2, 0, 1, so a save that took the position in the list for the page's index
  // would mix up the objects.
  const std::vector<PdfNativePage> pages = {annotated(2), existing(0), annotated(1)};
  native_save::save(source, output("reference.pdf"), pages);
  std::vector<PdfNativePage> bare = pages;
  PageObjects objects;
  // Moves the objects out of each page and leaves it bare. The lists stay in the order of `bare`,
  // one for each page, with an empty one for the page without objects.
  for (PdfNativePage& page : bare) objects.push_back(std::exchange(page.objects, {}));
  const auto saved = openPdfium(source);
  tk::test::run(saved->saveWithNativeObjectsAndDispose(output(), bare, {0, 1}, objectsLater(objects, false)));
  EXPECT_TRUE(saved->isDisposed());
  EXPECT_EQ(qpdfCheck(output()), 0);
  EXPECT_EQ(textsOfPages(output()), textsOfPages(output("reference.pdf")));
  for (int number = 1; number <= 3; ++number)
    EXPECT_EQ(native_save::renderWithPoppler(output(), number, 72),
              native_save::renderWithPoppler(output("reference.pdf"), number, 72))
        << number;

  const auto failed = openPdfium(source);
  // When making the objects fails, the save fails with it: the document is disposed all the same
  // and no file appears.
  EXPECT_THROW(tk::test::run(failed->saveWithNativeObjectsAndDispose(output("x.pdf"), bare, {0, 2},
                                                                     objectsLater(objects, true))),
               std::runtime_error);
  EXPECT_TRUE(failed->isDisposed());
  EXPECT_FALSE(QFile::exists(output("x.pdf")));
}

TEST_F(PdfNativeSave, ADisposedDocumentRaisesAStateError) {
  const auto document = openPdfium(threePages());
  tk::test::run(document->dispose());
  try {
    // An empty list is valid for an open document, so the error can only come from the disposal.
    tk::test::run(document->saveWithNativeObjects(output(), {}));
    FAIL();
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "PDF 文档已经释放");
  }
}

}  // namespace
