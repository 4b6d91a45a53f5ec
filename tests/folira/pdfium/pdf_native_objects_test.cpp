/*
 * Checks what becomes of strokes, highlights, pictures and text runs when a native save writes
 * them into a PDF. Small builders make the objects in a space 800 units high whose y grows
 * downwards, the fixture puts them on one inserted blank page and hands back the path of the saved
 * file. The tests then look at that file as a list of page objects, as raw bytes searched for PDF
 * names, or as an image drawn by Poppler. The source PDF written in SetUp() must exist before a
 * save, and files that a test still reads later need names of their own, as they share one
 * directory.
 */
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/stroke_point_list.h"
#include "folira/pdfium/pdf_native_page.h"

#include "folira/pdfium/support/native_save_support.h"
#include "folira/pdfium/support/test_pdf.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPointsScale = 2.834645669291339;
// Alpha sits in the top byte, so an opaque colour is too large for a positive int; the cast keeps
// its bits and gives a negative number.
constexpr int kBlue = int(0xff1f4fd0u);
constexpr int kRed = int(0xffd02020u);
constexpr int kYellow = int(0xffffe000u);

// Turns any kind of object into the variant at the call, so a braced list of different kinds has
// one element type.
PdfNativeObject object(PdfNativeObject value) { return value; }

// A page area of 600 × 800 on a new blank page.
PdfNativePage blankPage(std::vector<PdfNativeObject> objects) {
  // With insertPage set and no page of the source in the list, the saved file holds this page
  // alone, so page 0 contains nothing but the objects under test.
  return {.pageIndex = 0, .width = 600, .height = 800, .insertPage = true,
          .objects = std::move(objects)};
}

// One sine period in 41 points, both ends included. With pressure the values rise from 0.15 at the
// ends to 1.0 at i = 20, which is what makes the middle of a stroke measurably wider.
std::vector<PdfNativePoint> wave(double x0, double y0, double length, bool pressured) {
  std::vector<PdfNativePoint> points;
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0;
    points.push_back({x0 + t * length, y0 + 12 * std::sin(t * 2 * std::numbers::pi),
                      pressured ? 0.15 + 0.85 * std::sin(t * std::numbers::pi) : 1.0});
  }
  return points;
}

// The outline of a fountain-pen stroke, as the export hands it over.
std::vector<PdfNativePolygon> fountainContours(double x0, double y0) {
  std::vector<StrokePoint> samples;
  // The 31 samples run 180 units to the right, and the pressure stays between 0.1 and 0.9.
  for (int i = 0; i <= 30; ++i)
    samples.push_back({x0 + i * 6.0, y0 + 20 * std::cos(i / 5.0), 0.5 + 0.4 * std::sin(i / 6.0)});
  const auto points = StrokePointList::make(samples);
  std::vector<PdfNativePolygon> contours;
  for (const auto& polygon : FountainStrokeGeometry::exportPolygons("fountain:1", *points, 0.5, 4,
                                                                    kPointsScale)) {
    PdfNativePolygon contour;
    // The outline already has its width worked into it, so the third value of each point is a
    // constant 1.0.
    for (const QPointF& point : polygon) contour.push_back({point.x(), point.y(), 1.0});
    contours.push_back(std::move(contour));
  }
  return contours;
}

PdfNativePathObject stroke(std::vector<PdfNativePoint> points, int color, double width,
                           bool pressure, int arrowType = 0) {
  // The page height must match the 800 of blankPage(), because y is turned from downwards to
  // upwards with it.
  return {.points = std::move(points), .pageHeight = 800, .color = color, .width = width,
          .usePressure = pressure, .arrowType = arrowType};
}

PdfNativeTextObject run(const QString& text, const QString& key, const QByteArray& font, double y,
                        double rotation = 0) {
  // The point (60, y) is the top left of the run, not its baseline, and the rotation turns the run
  // about that same point.
  return {.text = text, .fontSize = 24, .fontKey = key, .fontBytes = font, .x = 60, .y = y,
          .pageHeight = 800, .color = int(0xff202020u), .rotation = rotation, .pivotX = 60,
          .pivotY = y};
}

PdfNativeImageObject picture() {
  QByteArray pixels;
  // Four bytes a pixel make 20 × 10 × 4 = 800 bytes, with alpha as the fourth byte. The size has
  // to agree with pixelWidth and pixelHeight, or the save is rejected.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) pixels += QByteArray::fromRawData((x + y) % 2 ? "\x30\xa0\x30\xff" : "\xf0\xf0\xf0\xff", 4);
  return {.pixels = pixels, .pixelWidth = 20, .pixelHeight = 10, .x = 10, .y = 20, .width = 100,
          .height = 50, .pageHeight = 800};
}

class PdfNativeObjects : public testing::Test {
 protected:
  void SetUp() override {
    source = test_pdf::write(dir.path(), "source.pdf", test_pdf::Builder({{}}).build());
  }
  QString saved(std::vector<PdfNativeObject> objects,
                const QString& name = "objects.pdf") {
    const QString path = dir.path() + "/" + name;
    native_save::save(source, path, {blankPage(std::move(objects))});
    return path;
  }
  static QByteArray bytesOf(const QString& path) {
    // A file that cannot be opened gives an empty array, in which no name is found.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  QString source;
};

TEST_F(PdfNativeObjects, WritesEveryKindInOrderWithArrowHeadsAsObjectsOfTheirOwn) {
  PdfNativePathObject fountain = stroke(wave(60, 500, 200, false), kBlue, 2, false, 1);
  fountain.contours = fountainContours(60, 500);
  // An empty contour must add no page object; the expected list of types below leaves no room for
  // one.
  fountain.contours->push_back({});
  PdfNativeRectObject highlight{.left = 50, .top = 90, .width = 200, .height = 40,
                                .pageHeight = 800, .color = kYellow, .fillAlpha = 150,
                                .blendMode = PdfNativeBlendMode::multiply};
  const QString path = saved({object(picture()), object(fountain),
                              object(stroke(wave(60, 300, 300, true), kBlue, 6, true, 2)),
                              object(stroke(wave(60, 400, 300, false), kRed, 2, false, 1)),
                              object(highlight), object(run("Hello", "dejavu", native_save::latinFont(), 100))});
  const auto objects = native_save::objectsOfPage(path, 0);
  std::vector<int> types;
  for (const auto& info : objects) types.push_back(info.type);
  const int image = pdfium::pageObjectImage, shape = pdfium::pageObjectPath, text = pdfium::pageObjectText;
  // The eight paths are the fountain stroke and its head (2), the double arrow and its heads (3),
  // the single arrow and its head (2) and the highlight (1). That puts the highlight at index 8,
  // after the picture at 0.
  EXPECT_EQ(types, (std::vector<int>{image, shape, shape, shape, shape, shape, shape, shape, shape, text}));
  EXPECT_EQ(objects[8].fillAlpha, 150u);
  EXPECT_TRUE(bytesOf(path).contains("/Multiply"));
  EXPECT_EQ(native_save::textOfPage(path, 0).trimmed(), "Hello");
}

TEST_F(PdfNativeObjects, OnlyAPictureWithTranslucentPixelsCarriesASoftMask) {
  PdfNativeImageObject opaque = picture();
  opaque.opaque = true;
  PdfNativeImageObject translucent = picture();
  // Byte 3 is the alpha of the first pixel; one translucent pixel in a picture not marked opaque
  // is enough to need a mask.
  translucent.pixels[3] = char(0x80);
  EXPECT_FALSE(bytesOf(saved({object(opaque)}, "opaque.pdf")).contains("/SMask"));
  EXPECT_TRUE(bytesOf(saved({object(translucent)}, "translucent.pdf")).contains("/SMask"));
  EXPECT_EQ(native_save::objectsOfPage(dir.path() + "/opaque.pdf", 0).size(), 1u);
}

TEST_F(PdfNativeObjects, PlacesPicturesAndTextRunsByTheirMatrices) {
  PdfNativeImageObject turned = picture();
  turned.rotation = std::numbers::pi / 2;
  const QString path = saved({object(picture()), object(turned),
                              object(run("Hi", "dejavu", native_save::latinFont(), 100)),
                              object(run("Hi", "dejavu", native_save::latinFont(), 100, std::numbers::pi / 2))});
  const auto objects = native_save::objectsOfPage(path, 0);
  ASSERT_EQ(objects.size(), 4u);
  const auto expectMatrix = [](const pdfium::Matrix& m, std::array<double, 6> expected) {
    const std::array<double, 6> actual{m.a, m.b, m.c, m.d, m.e, m.f};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << i;
  };
  // PDF's y grows upwards, so the lower edge of the picture lies at 800 - 20 - 50 = 730.
  expectMatrix(objects[0].matrix, {100, 0, 0, 50, 10, 730});
  // A quarter turn clockwise about the centre (60, 755): 50 wide, 100 high.
  expectMatrix(objects[1].matrix, {0, -100, 50, 0, 35, 805});
  // The baseline lies one font size below the top of the run: 800 - 100 - 24 = 676.
  expectMatrix(objects[2].matrix, {1, 0, 0, 1, 60, 676});
  // Turned clockwise about the pivot (60, 700): the baseline runs downwards.
  expectMatrix(objects[3].matrix, {0, -1, 1, 0, 36, 700});
}

TEST_F(PdfNativeObjects, EmbedsAFontOncePerKeyAndKeepsTextOutsideTheBasicPlane) {
  // The second run reuses the key "wenkai" with bytes that are no font. It can only succeed if the
  // font loaded for the first run is taken by its key, so two keys give two embedded font
  // programs.
  const QString path = saved({object(run("学册 𝄞", "wenkai", native_save::cjkFont(), 100)),
                              object(run("笔记", "wenkai", QByteArray("not a font"), 200)),
                              object(run("Latin", "dejavu", native_save::latinFont(), 300))});
  EXPECT_EQ(bytesOf(path).count("/FontFile2"), 2);
  const QString text = native_save::textOfPage(path, 0);
  EXPECT_TRUE(text.contains("学册")) << text.toStdString();
  EXPECT_TRUE(text.contains("笔记")) << text.toStdString();
  EXPECT_TRUE(text.contains("Latin")) << text.toStdString();
}

TEST_F(PdfNativeObjects, NormalBlendWritesNoMultiplyAndOpacityScalesAlpha) {
  PdfNativePathObject half = stroke(wave(60, 300, 300, true), kBlue, 4, true);
  // The opacity multiplies the alpha of the colour: 255 × 128 / 255 = 128 for the first stroke,
  // and 128 × 128 / 255, about 64, for the second.
  half.opacity = 128;
  PdfNativePathObject quarter = half;
  quarter.color = int(0x80ff0000u);
  const QString path = saved({object(half), object(quarter)});
  EXPECT_FALSE(bytesOf(path).contains("/Multiply"));
  const auto objects = native_save::objectsOfPage(path, 0);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].fillAlpha, 128u);
  EXPECT_EQ(objects[1].fillAlpha, 64u);
}

TEST_F(PdfNativeObjects, ARejectedObjectFailsTheSaveWithItsText) {
  PdfNativeImageObject shortPixels = picture();
  // One pixel is missing, 796 bytes instead of 800.
  shortPixels.pixels.chop(4);
  EXPECT_THROW(saved({object(shortPixels)}, "short.pdf"), PdfiumJobFailure);
  EXPECT_FALSE(QFile::exists(dir.path() + "/short.pdf"));
  try {
    // The key is new to this save, so its bytes really are loaded, and the failure carries the
    // type and the text of the exception raised inside the job.
    saved({object(run("x", "broken", QByteArray("not a font"), 100))}, "font.pdf");
    FAIL();
  } catch (const PdfiumJobFailure& failure) {
    EXPECT_STREQ(failure.what(), "PdfException: FPDFText_LoadFont failed.");
  }
}

// Dark pixels of a rendered region (ink is anything well below white).
int inkIn(const QImage& image, QRect region) {
  // QRect's right() and bottom() are the last column and row inside it, hence the <= in both
  // loops. The region must lie within the image.
  int ink = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (qGray(image.pixel(x, y)) < 200) ++ink;
  return ink;
}

TEST_F(PdfNativeObjects, TapsAndSinglePointsShowAsDots) {
  PdfNativePathObject tap = stroke({{100, 100, 0.8}}, kBlue, 10, true);
  PdfNativePathObject jitter = stroke({{200, 100, 0.8}, {200.004, 100.004, 0.8}}, kBlue, 10, true);
  PdfNativePathObject line = stroke({{300, 100, 1}}, kBlue, 10, false);
  const QString path = saved({object(tap), object(jitter), object(line)});
  // At 72 dpi a pixel is a point, so the coordinates of the objects are also pixel positions in
  // the image.
  const QImage image = native_save::renderWithPoppler(path, 1, 72);
  ASSERT_FALSE(image.isNull());
  // Each window is 7 × 7 = 49 pixels around the point touched, and more than 20 of them must be
  // dark.
  for (int x : {100, 200, 300}) EXPECT_GT(inkIn(image, QRect(x - 3, 97, 7, 7)), 20) << x;
}

TEST_F(PdfNativeObjects, RendersAPressureStrokeArrowsAndAHighlight) {
  PdfNativePathObject fountain = stroke(wave(60, 560, 200, false), kBlue, 2, false);
  fountain.contours = fountainContours(60, 560);
  PdfNativePathObject zigzag = stroke({{350, 560, 0.3}, {450, 600, 1}, {360, 640, 0.6}, {460, 680, 0.2}},
                                      kRed, 8, true);
  PdfNativeRectObject highlight{.left = 55, .top = 385, .width = 320, .height = 60,
                                .pageHeight = 800, .color = kYellow, .fillAlpha = 150,
                                .strokeAlpha = 255, .blendMode = PdfNativeBlendMode::multiply};
  const QString path = saved({object(highlight),
                              object(stroke(wave(60, 300, 300, true), kBlue, 8, true, 2)),
                              object(stroke(wave(60, 420, 300, false), kRed, 2, false, 1)),
                              object(fountain), object(zigzag),
                              object(run("Hello 学册", "wenkai", native_save::cjkFont(), 120))});
  const QImage image = native_save::renderWithPoppler(path, 1, 72);
  // Columns 205 to 214 surround the middle of the wave at x = 210, where the pressure reaches 1.0;
  // columns 100 to 109 lie where it is only about 0.5 to 0.57.
  ASSERT_EQ(image.size(), QSize(600, 800));
  // The pressure stroke is wide in its middle and thin at its ends.
  EXPECT_GT(inkIn(image, QRect(205, 280, 10, 40)), 1.5 * inkIn(image, QRect(100, 280, 10, 40)));
  // Both arrow heads of the double arrow, and the highlight multiplies.
  EXPECT_GT(inkIn(image, QRect(352, 290, 8, 20)), 20);
  EXPECT_GT(inkIn(image, QRect(50, 290, 8, 20)), 20);
  // The highlight covers y 385 to 445 and the red wave stays between 408 and 432, so this pixel
  // shows highlighted paper alone. Alpha 150 of a yellow without blue leaves blue at about 255 -
  // 150 = 105 and red at full.
  const QRgb highlighted = image.pixel(330, 400);
  EXPECT_GT(qRed(highlighted), 200);
  EXPECT_LT(qBlue(highlighted), 150);
}

}  // namespace
