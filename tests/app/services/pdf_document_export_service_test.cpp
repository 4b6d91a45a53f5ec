/*
 * Exercises the PDF export from stored rows to finished files. The fixture fills a temporary data
 * directory with a study set, a three-page book.pdf and two layers; tests add strokes, tapes,
 * pictures or extra pages and then take a snapshot, which is what the export and thumbnail calls
 * work from. Flattened export turns pages into JPEGs, while editable export keeps text and
 * pictures as PDF content, and its rendering is compared with the composed JPEG of the same page.
 * Rows must be inserted before the snapshot is taken. Some checks run the poppler tools pdffonts
 * and pdftoppm.
 */
#include "services/pdf_document_export_service.h"

#include "../../folira/pdfium/support/test_pdf.h"
#include "../pages/command/study_set_rows.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/canvas_text_editor/text_font_families.h"
#include "folira/pdfium/pdf_native_png_samples.h"
#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "services/pdf_export_cancellation_token.h"
#include "services/pdf_export_cancelled_exception.h"
#include "support/temporary_data_directory.h"
#include "base/app_paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using tk::test::insertRow;
using tk::test::run;
using Service = PdfDocumentExportService;

// Seconds after a fixed moment, so tests can state the order of edits without reading the clock.
QDateTime at(int seconds) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds); }

std::shared_ptr<const StrokePointList> line(QPointF from, QPointF to, int count, double pressure = 0.5) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i) {
    // Points are spread evenly with both ends included: 20 points from (0, 0) to (200, 100) lie
    // 200/19, about 10.5, apart in x. A single point takes t = 0, which avoids dividing by zero.
    const double t = count == 1 ? 0 : double(i) / (count - 1);
    points.push_back({from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t, pressure});
  }
  return StrokePointList::make(std::move(points));
}

// The page colour a rendered PDF shows at a point, from the top-left.
QColor pixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// The share of pixels whose channels differ by more than `slack`.
double differingShare(const QImage& a, const QImage& b, int slack) {
  const QImage left = a.convertToFormat(QImage::Format_RGB32);
  // The second image is stretched to the size of the first, so each pixel has a partner even when
  // the sizes differ. Tests that care about size compare it separately beforehand.
  const QImage right = b.convertToFormat(QImage::Format_RGB32).scaled(left.size());
  qint64 differing = 0;
  for (int y = 0; y < left.height(); ++y)
    for (int x = 0; x < left.width(); ++x) {
      const QColor p = left.pixelColor(x, y);
      const QColor q = right.pixelColor(x, y);
      // One channel beyond the slack is enough to count the pixel. With a slack of 48, a
      // difference of 48 still passes and 49 counts.
      if (std::abs(p.red() - q.red()) > slack || std::abs(p.green() - q.green()) > slack ||
          std::abs(p.blue() - q.blue()) > slack)
        ++differing;
    }
  // The product is taken in 64 bits, so large page images cannot overflow it.
  return double(differing) / (qint64(left.width()) * left.height());
}

// Counts the cancel calls it receives, which lets a test tell one call from two.
class RecordingRenderToken : public PdfPageRenderCancellationToken {
 public:
  void cancel() override { ++cancels; }
  int cancels = 0;
};

class PdfDocumentExportServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to be known first, because writePdf() puts book.pdf into it.
    folder = run(AppPaths::studySetDirectoryAsync(setId));
    insertRow("StudySets", {{"id", setId.toStdString()}, {"name", "set"}});
    // Page 1 is A4 with text; pages 2 and 3 are smaller and blank. Tests rely on these sizes and
    // on the count of three.
    writePdf({{595, 842, test_pdf::textAt(72, 770, "Hello export")}, {300, 400}, {300, 400}});
    layer("shown", 0, true);
    layer("hidden", 1, false);
  }

  // Tests call this again to replace the default book; do so before taking the snapshot.
  void writePdf(std::vector<test_pdf::Page> pages) {
    test_pdf::write(folder, "book.pdf", test_pdf::Builder(std::move(pages)).build());
  }
  void layer(const QString& id, int index, bool visible) {
    insertRow("DocumentLayers", DocumentLayer{id, setId, "book.pdf", id, index, visible, false}.toMap());
  }
  // The points are relative to the stroke's own 200 by 100 box, which sits at (100, 200) on the
  // page. The line therefore runs from (100, 200) to (300, 300) in page points, with its middle at
  // (200, 250). Both times are set to the same value.
  void stroke(const QString& id, int page, const QString& layerId, QDateTime updated, bool marker = false) {
    DrawPath path({.id = id,
                   .studySetId = setId,
                   .filePathName = "book.pdf",
                   .layerId = layerId,
                   .pageNumber = page,
                   .brushType = marker ? EBrushType::marker : EBrushType::pen,
                   .pathType = EPathType::path,
                   .color = 0xFF1E40AF,
                   .baseStrokeWidth = 1,
                   .opacity = 255,
                   .points = line({0, 0}, {200, 100}, 20),
                   .positionType = EPositionType::pdfPage,
                   .offsetXOfPage = 100,
                   .offsetYOfPage = 200,
                   .width = 200,
                   .height = 100,
                   .creationTime = updated,
                   .lastUpdateTime = updated});
    insertRow("DrawPaths", path.toMap());
  }
  // The tape is stored with isVisual false, which lets the snapshot test see that value change. It
  // runs from x 80 to x 400 at y 400, so on a 300 by 400 page it lies along an edge and ends
  // outside the page.
  void tape(const QString& id, int page, const QString& layerId, ETextureStyle style = ETextureStyle::solid) {
    insertRow("Tapes", Tape{.id = id,
                            .studySetId = setId,
                            .filePathName = "book.pdf",
                            .layerId = layerId,
                            .pageNumber = page,
                            .style = style,
                            .color = 0xFFFFC107,
                            .width = 8,
                            .start = {80, 400},
                            .end = {400, 400},
                            .isVisual = false}
                           .toMap());
  }
  // The page number is the place among all pages, the PDF's own included. The size is that of the
  // A4 page.
  void exPage(const QString& id, int pageNumber, ExPageType type, std::optional<QString> picture = std::nullopt,
              std::optional<QString> map = std::nullopt) {
    insertRow("ExPages", ExPage{.id = id,
                                .studySetId = setId,
                                .filePathName = "book.pdf",
                                .pageNumber = pageNumber,
                                .type = type,
                                .picturePath = std::move(picture),
                                .map = std::move(map),
                                .width = 595,
                                .height = 842}
                             .toMap());
  }
  StudyDocument document() const {
    return {.studysetId = setId,
            .filePathName = "book.pdf",
            .aliasName = "Book.PDF",
            .type = DocumentType::pdf,
            .creationTime = at(0),
            .position = "",
            .kuotuLeft = 0,
            .kuotuRight = 0};
  }
  StudySet studySet() const { return {.id = setId, .name = "set", .dir = folder}; }
  // Runs the asynchronous snapshot to its end, and an exception from it comes out of this call.
  // Tapes are left out unless keepTapes is set.
  PdfDocumentExportSnapshot snapshot(StudyDocument doc, bool keepTapes = false) {
    return run(service->createSnapshotAsync(std::move(doc), keepTapes, studySet()));
  }
  std::vector<int> numbers(const PdfDocumentExportSnapshot& shot) const {
    std::vector<int> result;
    for (const auto& page : shot.pages) result.push_back(page.pageNumber);
    return result;
  }

  tk::test::TemporaryDataDirectory data;
  // A new id for each test gives each one its own study set directory.
  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString folder;
  std::shared_ptr<Service> service = std::make_shared<Service>();
};

TEST(PdfExportRasterTest, PagesKeepToTwoHundredPixelsPerInchWithinTheCaps) {
  struct Case {
    double width, height;
    QSize pixels;
  };
  // At 200 pixels per inch, 595 points make 595 × 200 / 72 = 1652.8, rounded to 1653. A 2000 by
  // 3000 page would need about 46 million pixels and is scaled to 5164 by 7745, just under 40
  // million. The 20000-point square ends at 6324 a side for the same reason, and a tiny page still
  // gets one pixel each way.
  for (const Case& c : {Case{595, 842, {1653, 2339}}, Case{2000, 3000, {5164, 7745}},
                        Case{20000, 20000, {6324, 6324}}, Case{0.1, 0.1, {1, 1}}})
    EXPECT_EQ(Service::_pagePixelSize(c.width, c.height), c.pixels) << c.width << "x" << c.height;
  // One side alone: 2000 points give 5555.6, rounded to 5556, while a huge length stops at 20000.
  EXPECT_EQ(Service::_safePixels(2000), 5556);
  EXPECT_EQ(Service::_safePixels(1e9), 20000);
}

TEST(PdfExportCancellationTokenTest, CancelsTheAttachedRenderOnceAndRendersAttachedLaterAtOnce) {
  PdfExportCancellationToken token;
  const auto first = std::make_shared<RecordingRenderToken>();
  token.attachPageRenderToken(first);
  // Detaching a token that is not the attached one must change nothing; if it cleared the slot,
  // the first render would never hear of the cancel below.
  token.detachPageRenderToken(std::make_shared<RecordingRenderToken>());
  token.cancel();
  // The second cancel is not passed on, so the count stays at one.
  token.cancel();
  EXPECT_EQ(first->cancels, 1);
  const auto later = std::make_shared<RecordingRenderToken>();
  // A render that starts after the cancel is stopped on attaching, which closes the gap between
  // two page renders.
  token.attachPageRenderToken(later);
  EXPECT_EQ(later->cancels, 1);
  EXPECT_THROW(token.throwIfCancelled(), PdfExportCancelledException);
  EXPECT_STREQ(PdfExportCancelledException().what(), "PDF 导出已取消");
}

TEST(PdfExportPointsTest, SmoothingAndSimplificationKeepWhatTheShapeNeeds) {
  // Two points leave nothing to smooth, so they come back unchanged, pressures included.
  const std::vector<DrawPoint> two{{0, 0, 0.2}, {10, 5, 0.9}};
  EXPECT_EQ(Service::_smoothDrawPathPoints(two, 2.83), two);
  std::vector<DrawPoint> straight;
  for (int i = 0; i <= 20; ++i) straight.push_back({double(i), 0, 0.5});
  // All 21 points lie on one line with equal pressure, so the two ends describe the stroke
  // completely.
  EXPECT_EQ(Service::_smoothDrawPathPoints(straight, 2.83).size(), 2u);
  std::vector<DrawPoint> pressed = straight;
  // The point at x = 10 stays on the line but its pressure jumps from 0.5 to 0.9. Judged by
  // position alone it would be dropped, and the stroke would lose its thick spot.
  pressed[10].pressure = 0.9;
  const auto kept = Service::_simplifyDrawPathPoints(pressed, 0.3, 0.113);
  EXPECT_TRUE(std::ranges::any_of(kept, [](const DrawPoint& point) { return point.x == 10; }));
  EXPECT_LT(kept.size(), pressed.size());
}

// Two points nearly or exactly as far from the chord: the farther one is
// kept, and of equal ones the first; a hair's difference decides.
TEST(PdfExportPointsTest, SimplificationKeepsTheFarthestOfNearlyEqualPoints) {
  struct Case {
    double firstOffset;
    double secondOffset;
    double keptX;
  };
  const double far = 0.9;
  // The difference is one part in ten billion, so a comparison with a coarser tolerance would
  // treat the two points as equal and pick the wrong one.
  const double hairFarther = far * (1 + 1e-10);
  for (const Case& c : {Case{far, hairFarther, 11}, Case{hairFarther, far, 10}, Case{far, far, 10}}) {
    // The chord from (0, 0) to (21, 0) is flat, so each offset is the point's distance from it.
    // Once (10, 0.9) is kept, the new chord to (21, 0) passes x = 11 at about 0.82, and the point
    // there is only some 0.08 away and is dropped. That leaves three points in each case.
    const std::vector<DrawPoint> points{{0, 0, 0.5}, {10, c.firstOffset, 0.5}, {11, c.secondOffset, 0.5}, {21, 0, 0.5}};
    const auto kept = Service::_simplifyDrawPathPoints(points, 0.3, 0.1);
    std::vector<double> keptX;
    for (const DrawPoint& point : kept) keptX.push_back(point.x);
    EXPECT_EQ(keptX, (std::vector<double>{0, c.keptX, 21})) << c.firstOffset << " " << c.secondOffset;
  }
}

TEST_F(PdfDocumentExportServiceTest, SnapshotFollowsThePageOrderAndLeavesHiddenThingsOut) {
  exPage("blank", 2, ExPageType::empty);
  // Inserted out of order on purpose: "a" and "b" share a time and are then sorted by id, while
  // "old" comes first by its earlier time. "gone" is on the hidden layer and must not appear.
  stroke("b", 1, "shown", at(5));
  stroke("a", 1, "shown", at(5));
  stroke("old", 1, "shown", at(1));
  stroke("gone", 1, "hidden", at(1));
  tape("t", 1, "shown");
  const auto strokeIds = [](const PdfExportPageSnapshot& page) {
    std::vector<QString> ids;
    for (const auto& path : page.drawPaths) ids.push_back(path->id);
    return ids;
  };
  StudyDocument doc = document();
  // The second PDF page is not named in the order, so it is left out. Places count from 1, while
  // sourcePageIndex counts from 0: "pdf:3" becomes page 1 with source index 2.
  doc.pageOrder = QStringList{"pdf:3", "ex:blank", "pdf:1"};
  const auto shot = snapshot(doc);
  EXPECT_EQ(numbers(shot), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(shot.pages[0].sourcePageIndex, 2);
  EXPECT_TRUE(shot.pages[1].isExtension);
  ASSERT_EQ(shot.pages[2].sourcePageIndex, 0);
  // Strokes are stored under the place of their page: the PDF page moved to
  // place 1 shows them, and the first PDF page, now at place 3, has none.
  EXPECT_EQ(strokeIds(shot.pages[0]), (std::vector<QString>{"old", "a", "b"}));
  EXPECT_TRUE(shot.pages[2].drawPaths.empty());
  const auto unordered = snapshot(document());
  // Without an order, the three PDF pages and the blank extension page are all there.
  ASSERT_EQ(unordered.pages.size(), 4u);
  EXPECT_EQ(strokeIds(unordered.pages[0]), (std::vector<QString>{"old", "a", "b"}));
  EXPECT_TRUE(unordered.pages[0].tapes.empty());
  const auto taped = snapshot(document(), true);
  ASSERT_EQ(taped.pages[0].tapes.size(), 1u);
  // The row says isVisual false; a tape kept for export comes out as true.
  EXPECT_TRUE(taped.pages[0].tapes[0].isVisual);
}

TEST_F(PdfDocumentExportServiceTest, SnapshotRefusesWhatCannotBeExported) {
  StudyDocument canvas = document();
  canvas.type = DocumentType::infiniteCanvas;
  EXPECT_THROW(snapshot(canvas), std::logic_error);
  // The document row still names the file, so this checks the file itself and not the record. The
  // error has to come from the snapshot, before an export starts.
  QFile::remove(QDir(folder).filePath("book.pdf"));
  try {
    snapshot(document());
    FAIL();
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "原始 PDF 文件不存在");
  }
}

TEST_F(PdfDocumentExportServiceTest, SelectingPagesKeepsTheChosenOnesOnce) {
  const auto shot = snapshot(document());
  // No selection means all pages, which differs from an empty selection: that one is refused
  // below.
  EXPECT_EQ(numbers(shot.selectPages(std::nullopt)), numbers(shot));
  // A page chosen twice is kept once, while a number that no page has raises an error instead of
  // being skipped.
  EXPECT_EQ(numbers(shot.selectPages(std::vector<int>{2, 2})), std::vector<int>{2});
  EXPECT_THROW(shot.selectPages(std::vector<int>{9}), std::invalid_argument);
  EXPECT_THROW(shot.selectPages(std::vector<int>{}), std::invalid_argument);
}

TEST_F(PdfDocumentExportServiceTest, ThumbnailOfAnA4PageIsTwoHundredTwentyPixelsHigh) {
  const auto shot = snapshot(document());
  const QImage image = QImage::fromData(run(service->renderThumbnailAsync(shot, shot.pages[0])), "PNG");
  // The height is fixed at 220, and the width follows as 220 × 595 / 842 = 155.5, cut to 155.
  EXPECT_EQ(image.size(), QSize(155, 220));
  PdfExportPageSnapshot wide = shot.pages[0];
  // The 100-point margin widens a copy of the page, so the thumbnail grows in width while its
  // height stays at 220.
  wide.kuotuLeft = 100;
  const QImage margined = QImage::fromData(run(service->renderThumbnailAsync(shot, wide)), "PNG");
  EXPECT_GT(margined.width(), 155);
  EXPECT_EQ(margined.height(), 220);
}

class PdfFlattenedExportTest : public PdfDocumentExportServiceTest {
 protected:
  // Exports running in other test processes leave their own folders in the
  // shared temporary folder; each test looks only at a folder of its own.
  void SetUp() override {
    PdfDocumentExportServiceTest::SetUp();
    _earlierTemp = qgetenv("TMPDIR");
    // QDir::tempPath() reads TMPDIR on Unix, so both the export and flattenedFolders() look into
    // this folder from here on.
    qputenv("TMPDIR", _temp.path().toUtf8());
  }
  void TearDown() override {
    // An unset variable and an empty one both read as empty, and in either case the variable is
    // removed again.
    if (_earlierTemp.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", _earlierTemp);
    PdfDocumentExportServiceTest::TearDown();
  }
  QStringList flattenedFolders() const {
    // Lists the working folders of flattened exports; an empty list after an export means that its
    // folder was removed.
    return QDir(QDir::tempPath()).entryList({"vorazo_flattened_pdf_*"}, QDir::Dirs);
  }
  QString target() const { return output.filePath("out.pdf"); }
  QTemporaryDir _temp;
  QByteArray _earlierTemp;
  QTemporaryDir output;
};

TEST_F(PdfFlattenedExportTest, PagesBecomeJpegsAtTwoHundredPixelsPerInch) {
  auto shot = snapshot(document());
  // A reference into shot, which therefore has to outlive it.
  const auto& a4 = shot.pages[0];
  const auto pdf = run(PdfDocument::openFile(shot.sourcePdfPath));
  const QImage composed = QImage::fromData(run(Service::_composePageJpegAsync(pdf, shot.studySetDir, a4, nullptr)), "JPEG");
  EXPECT_EQ(composed.size(), QSize(1653, 2339));
  PdfExportPageSnapshot margined = a4;
  // 36 points are half an inch, so 100 pixels: (595 + 36) × 200 / 72 = 1752.8, rounded to the 1753
  // expected below. This page goes through the native fast path, and the one above through the
  // composer.
  margined.kuotuLeft = 36;
  ASSERT_TRUE(Service::_canUseNativeFlattenedFastPath(margined));
  auto task = run(Service::_startNativePageJpegEncodingAsync(pdf, nullptr, "", 0, margined));
  task.encoding.waitForFinished();
  const QImage fast = QImage::fromData(task.encoding.result(), "JPEG");
  EXPECT_EQ(fast.width(), 1753);
  // The rendered text begins at 72 pt on the page, 100 px of margin later.
  const auto darkColumn = [](const QImage& image) {
    // Finds the leftmost column with a dark pixel, or -1 if there is none. The text's baseline is
    // 842 − 770 = 72 points from the top, which is 200 pixels, so rows 150 to 214 cover it.
    for (int x = 0; x < image.width(); ++x)
      for (int y = 150; y < 215; ++y)
        if (image.pixelColor(x, y).lightness() < 128) return x;
    return -1;
  };
  // Two pixels of slack allow for antialiasing and JPEG noise at the edge of the first letter.
  EXPECT_NEAR(darkColumn(fast) - darkColumn(composed), 100, 2);
  run(pdf->dispose());
}

TEST_F(PdfFlattenedExportTest, AlternatingPagesAreWrittenInOrderEachReportedOnce) {
  // Pages 2 and 4 get a stroke and the others stay plain, so the two kinds take turns and a page
  // that finishes early could be written out of place.
  writePdf(std::vector<test_pdf::Page>(5, test_pdf::Page{200, 300}));
  stroke("s2", 2, "shown", at(1));
  stroke("s4", 4, "shown", at(1));
  QStringList done;
  run(service->exportAsync(snapshot(document()), PdfDocumentExportMode::flattened, target(),
                           [&](double, const QString& stage) {
                             // Other stages are reported as well; only the messages that a page is
                             // done are collected, and their exact order is checked.
                             if (stage.startsWith("已完成第")) done << stage;
                           },
                           std::make_shared<PdfExportCancellationToken>()));
  EXPECT_EQ(done, (QStringList{"已完成第 1 页", "已完成第 2 页", "已完成第 3 页", "已完成第 4 页", "已完成第 5 页"}));
  const auto written = run(PdfDocument::openFile(target()));
  ASSERT_EQ(written->pages().size(), 5u);
  // The page keeps its size in points, however many pixels its JPEG has.
  EXPECT_DOUBLE_EQ(written->pages()[0]->width(), 200);
  run(written->dispose());
  EXPECT_TRUE(flattenedFolders().isEmpty());
}

TEST_F(PdfFlattenedExportTest, CancellingDuringARenderLeavesTheEarlierFileAndNoTemporaryFolder) {
  // A file already at the target shows whether the export touches it before it has succeeded.
  tk::test::writeFile(target(), "earlier");
  const auto token = std::make_shared<PdfExportCancellationToken>();
  int reports = 0;
  EXPECT_THROW(run(service->exportAsync(snapshot(document()), PdfDocumentExportMode::flattened, target(),
                                        [&](double, const QString&) {
                                          // The first page render is under way once its stage is reported.
                                          if (++reports == 1) token->cancel();
                                        },
                                        token)),
               PdfExportCancelledException);
  EXPECT_EQ(tk::test::readFile(target()), "earlier");
  EXPECT_TRUE(flattenedFolders().isEmpty());
  // Nothing but the earlier file may remain, so a partly written file beside the target would fail
  // here too.
  EXPECT_EQ(QDir(output.path()).entryList(QDir::Files), QStringList{"out.pdf"});
}

TEST_F(PdfFlattenedExportTest, AFailedWriteIsReportedAndLeavesNothingBehind) {
  const QString blocked = output.filePath("folder.pdf");
  // A folder stands where the file should go, so the final write must fail in both modes.
  QDir().mkpath(blocked);
  for (const auto mode : {PdfDocumentExportMode::flattened, PdfDocumentExportMode::editable}) {
    bool finished = false;
    // The flag follows the last report, so it must not end on a fraction of 1 when the export
    // failed.
    EXPECT_ANY_THROW(run(service->exportAsync(snapshot(document()), mode, blocked,
                                              [&](double fraction, const QString&) { finished = fraction >= 1; })));
    EXPECT_FALSE(finished);
  }
  // Only plain files are listed, so the blocking folder itself does not count as something left
  // behind.
  EXPECT_EQ(QDir(output.path()).entryList(QDir::Files), QStringList{});
  EXPECT_TRUE(flattenedFolders().isEmpty());
}

TEST_F(PdfFlattenedExportTest, AnExportWithoutPagesOrCancelledBeforeItStartsWritesNothing) {
  PdfDocumentExportSnapshot empty = snapshot(document());
  // The snapshot's page list can be changed freely, so clearing it gives an export with nothing to
  // write.
  empty.pages.clear();
  EXPECT_THROW(run(service->exportAsync(empty, PdfDocumentExportMode::editable, target(), {})), std::logic_error);
  const auto token = std::make_shared<PdfExportCancellationToken>();
  // The token is cancelled before the call, so the export has to check it even before its first
  // page.
  token->cancel();
  EXPECT_THROW(run(service->exportAsync(snapshot(document()), PdfDocumentExportMode::flattened, target(), {}, token)),
               PdfExportCancelledException);
  EXPECT_FALSE(QFile::exists(target()));
}

// The fonts poppler finds in a PDF: name → embedded.
std::map<QString, bool> embeddedFonts(const QString& pdf) {
  QProcess pdffonts;
  pdffonts.start(QStringLiteral("pdffonts"), {pdf});
  pdffonts.waitForFinished();
  std::map<QString, bool> fonts;
  // Two header lines, then one font a line: name, type words, encoding, emb, ….
  for (const QString& line : QString::fromUtf8(pdffonts.readAllStandardOutput()).split('\n').mid(2)) {
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    // The type can be several words, so the column is counted from the end: emb, sub, uni and the
    // two numbers of the object id make five. In "Name CID TrueType Identity-H yes yes yes 12 0"
    // the fifth word from the end is the first "yes". Lines with fewer than six words are skipped.
    if (words.size() >= 6) fonts[words[0]] = words[words.size() - 5] == QLatin1String("yes");
  }
  return fonts;
}

TEST_F(PdfFlattenedExportTest, EditableExportEmbedsOneFacePerFamilyAndKeepsEveryRunReadable) {
  // One run per family and one in a family outside the table, which is set
  // in the default face.
  StyledCharacterList runs;
  // Each family takes the word at its own index, so this list needs at least one word more than
  // the family table. The words share no character, so each run can be found by itself. Add a word
  // when a family is added.
  const QStringList words{"天地", "玄黄", "宇宙", "洪荒", "日月", "盈昃", "辰宿"};
  QStringList families;
  for (const TextFontFamily& family : textFontFamilies) families << QString::fromLatin1(family.storedName);
  families << QStringLiteral("Comic");
  for (qsizetype i = 0; i < families.size(); ++i)
    runs.push_back(StyledCharacter(words[i], TextStyle{.fontFamily = families[i], .fontSize = 20.0}));
  insertRow("TextOrPictureInfos", TextOrPictureInfo::fromChars(runs, {.id = "box",
                                                                       .studySetId = setId,
                                                                       .filePathName = "book.pdf",
                                                                       .layerId = "shown",
                                                                       .pageNumber = 1,
                                                                       .offsetX = 300,
                                                                       .offsetY = 300,
                                                                       .width = 400,
                                                                       .height = 100})
                                      .toMap());
  run(service->exportAsync(snapshot(document()), PdfDocumentExportMode::editable, target(), {}));

  // The source page's own text is in a standard font, which is not embedded.
  QStringList embedded;
  for (const auto& [name, isEmbedded] : embeddedFonts(target()))
    if (isEmbedded) embedded << name;
  // The "Comic" run is an extra family but shares the default face, so the count equals the size
  // of the table and not one more.
  EXPECT_EQ(embedded.size(), qsizetype(textFontFamilies.size())) << embedded.join(", ").toStdString();
  const auto written = run(PdfDocument::openFile(target()));
  const QString text = run(written->pages()[0]->loadText())->fullText();
  // Finding the words in the extracted text proves that they were written as characters a reader
  // can search and not only as shapes.
  for (const QString& word : words) EXPECT_TRUE(text.contains(word)) << word.toStdString();
  run(written->dispose());

  QProcess pdftoppm;
  // At 72 pixels per inch one pixel is one point, so the box's page coordinates serve as pixel
  // positions below. Only the first page is drawn.
  pdftoppm.start(QStringLiteral("pdftoppm"), {"-r", "72", "-f", "1", "-l", "1", "-png", target(), output.filePath("page")});
  pdftoppm.waitForFinished();
  EXPECT_EQ(pdftoppm.exitCode(), 0);
  // Poppler prints this message when an embedded font program does not match its declared type,
  // while the exit code can still be 0.
  EXPECT_FALSE(pdftoppm.readAllStandardError().contains("Mismatch between font type")) << "a face embedded as what it is not";
  const QImage drawn(output.filePath("page-1.png"));
  ASSERT_FALSE(drawn.isNull());
  // Ink across the box's line, where each run stands.
  int inked = 0;
  // The band fits a 400 by 100 box centred on (300, 300): left edge at 100, right edge at 500, top
  // at 250. It covers the upper 40 rows of that box.
  for (int x = 100; x < 500; ++x)
    for (int y = 250; y < 290; ++y) inked += pixelAt(drawn, x, y).lightness() < 128;
  EXPECT_GT(inked, 300);
}

TEST_F(PdfFlattenedExportTest, EditableExportRendersLikeTheComposedPage) {
  stroke("s", 1, "shown", at(1));
  exPage("blank", 4, ExPageType::empty);
  StudyDocument doc = document();
  doc.kuotuLeft = 20;
  doc.kuotuRight = 20;
  doc.kuotuTop = 10;
  const auto shot = snapshot(doc);
  run(service->exportAsync(shot, PdfDocumentExportMode::editable, target(), {}));
  const auto written = run(PdfDocument::openFile(target()));
  ASSERT_EQ(written->pages().size(), 4u);
  // The margins widen the added page as well: 595 + 20 + 20 = 635 and 842 + 10 = 852.
  EXPECT_DOUBLE_EQ(written->pages()[3]->width(), 635);
  EXPECT_DOUBLE_EQ(written->pages()[3]->height(), 852);
  // Rendering at the pixel size the composer uses lets the two images be compared pixel by pixel,
  // without scaling.
  const QSize pixels = Service::_pagePixelSize(shot.pages[0].totalWidth(), shot.pages[0].totalHeight());
  const auto bitmap = run(written->pages()[0]->render({.fullHeight = double(pixels.height()),
                                                        .fullWidth = double(pixels.width())}));
  ASSERT_TRUE(bitmap);
  const QImage exported = run(bitmap->createImage());
  const auto source = run(PdfDocument::openFile(shot.sourcePdfPath));
  const QImage composed = QImage::fromData(run(Service::_composePageJpegAsync(source, shot.studySetDir, shot.pages[0], nullptr)), "JPEG");
  ASSERT_EQ(exported.size(), composed.size());
  // Both show the text and the stroke in the same places: they differ only
  // along antialiased edges and by JPEG noise.
  EXPECT_LT(differingShare(exported, composed, 48), 0.002);
  // The stroke's middle at (200, 250) moves by the margins to (220, 260) points, or pixel (611,
  // 722). This needs its own check: a line about 620 pixels long and 3 wide is under 0.05 percent
  // of the page's 4.2 million pixels, so losing it would not break the limit of 0.2 percent above.
  EXPECT_LT(pixelAt(exported, int(std::lround((20 + 200) * 200 / 72.0)), int(std::lround((10 + 250) * 200 / 72.0)))
                .lightness(),
            200);
  run(source->dispose());
  run(written->dispose());
}

TEST_F(PdfFlattenedExportTest, EditableExportPlacesEveryPictureTapeAndStrokeOnItsOwnPage) {
  // Twenty pages, so the annotated ones are built in different batches; one
  // picture file placed on both, under a stroke and beside a tape.
  writePdf(std::vector<test_pdf::Page>(20, {300, 400}));
  // The alpha of 160 makes the picture partly transparent, so what lies behind it must show
  // through in both renderings.
  QImage picture(60, 40, QImage::Format_ARGB32);
  picture.fill(QColor(200, 40, 40, 160));
  ASSERT_TRUE(QDir(folder).mkpath("pictures") && picture.save(folder + "/pictures/p.png"));
  const std::vector<int> annotated{2, 19};
  for (const int page : annotated) {
    // The same picture file is placed twice on each of the two pages, four times in all, with ids
    // built from page and position so that they stay distinct.
    for (const double x : {120.0, 200.0})
      insertRow("TextOrPictureInfos", TextOrPictureInfo::fromData({.id = QStringLiteral("o%1_%2").arg(page).arg(x),
                                                                   .studySetId = setId,
                                                                   .filePathName = "book.pdf",
                                                                   .layerId = "shown",
                                                                   .pageNumber = page,
                                                                   .type = EDrawType::picture,
                                                                   .data = "pictures/p.png",
                                                                   .offsetX = x,
                                                                   .offsetY = 220,
                                                                   .width = 90,
                                                                   .height = 60})
                                          .toMap());
    stroke(QStringLiteral("s%1").arg(page), page, "shown", at(page));
    tape(QStringLiteral("t%1").arg(page), page, "shown");
  }
  // Tapes are kept this time; with the default they would be missing from both images, and their
  // placing would go unchecked.
  const auto shot = snapshot(document(), true);
  run(service->exportAsync(shot, PdfDocumentExportMode::editable, target(), {}));
  const auto written = run(PdfDocument::openFile(target()));
  const auto source = run(PdfDocument::openFile(shot.sourcePdfPath));
  ASSERT_EQ(written->pages().size(), 20u);
  // Indexes 1 and 18 are the annotated pages 2 and 19. Index 2 is the plain page 3, which would
  // show anything that slipped onto a neighbour.
  for (const int index : {1, 2, 18}) {
    const PdfExportPageSnapshot& page = shot.pages[index];
    const QSize pixels = Service::_pagePixelSize(page.totalWidth(), page.totalHeight());
    const auto bitmap = run(written->pages()[index]->render({.fullHeight = double(pixels.height()),
                                                             .fullWidth = double(pixels.width())}));
    ASSERT_TRUE(bitmap);
    const QImage exported = run(bitmap->createImage());
    const QImage composed =
        QImage::fromData(run(Service::_composePageJpegAsync(source, shot.studySetDir, page, nullptr)), "JPEG");
    EXPECT_LT(differingShare(exported, composed, 48), 0.002) << "page " << index + 1;
  }
  run(source->dispose());
  run(written->dispose());
}

// Opaque RGB and grey PNG files are embedded as they store their pixels,
// without being decoded; the page still shows what the composed page shows.
TEST_F(PdfFlattenedExportTest, EditableExportEmbedsOpaquePngPicturesAsTheyAreStored) {
  QImage rgb(48, 32, QImage::Format_RGB32);
  // The factors keep each channel below 256: at most 47 × 5 = 235, 31 × 7 = 217 and 78 × 3 = 234.
  // The gradients differ by channel and direction, so swapped colours or rows would change the
  // page.
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) rgb.setPixel(x, y, qRgb(x * 5, y * 7, (x + y) * 3));
  const std::map<QString, QImage> pictures{{"pictures/rgb.png", rgb},
                                           {"pictures/grey.png", rgb.convertToFormat(QImage::Format_Grayscale8)}};
  ASSERT_TRUE(QDir(folder).mkpath("pictures"));
  // Pictures 80 high are placed 150 apart, at 120 and 270, so they do not overlap.
  double y = 120;
  for (const auto& [name, image] : pictures) {
    ASSERT_TRUE(image.save(folder + "/" + name));
    insertRow("TextOrPictureInfos", TextOrPictureInfo::fromData({.id = name,
                                                                 .studySetId = setId,
                                                                 .filePathName = "book.pdf",
                                                                 .layerId = "shown",
                                                                 .pageNumber = 2,
                                                                 .type = EDrawType::picture,
                                                                 .data = name,
                                                                 .offsetX = 150,
                                                                 .offsetY = y,
                                                                 .width = 120,
                                                                 .height = 80})
                                        .toMap());
    y += 150;
  }
  const auto shot = snapshot(document());
  run(service->exportAsync(shot, PdfDocumentExportMode::editable, target(), {}));
  QFile written(target());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  for (const auto& [name, image] : pictures) {
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<PdfNativePngSamples> png = PdfNativePngSamples::of(file.readAll());
    ASSERT_TRUE(png) << name.toStdString();
    // The compressed pixel data of the PNG must appear in the PDF byte for byte. This holds only
    // if the stream was copied as stored and not decoded and packed again.
    EXPECT_TRUE(bytes.contains(png->zlib)) << name.toStdString();
  }
  const auto exported = run(PdfDocument::openFile(target()));
  const auto source = run(PdfDocument::openFile(shot.sourcePdfPath));
  // Both pictures were placed on page 2, which is index 1 here and in the exported file.
  const PdfExportPageSnapshot& page = shot.pages[1];
  const QSize pixels = Service::_pagePixelSize(page.totalWidth(), page.totalHeight());
  const auto bitmap =
      run(exported->pages()[1]->render({.fullHeight = double(pixels.height()), .fullWidth = double(pixels.width())}));
  ASSERT_TRUE(bitmap);
  const QImage composed =
      QImage::fromData(run(Service::_composePageJpegAsync(source, shot.studySetDir, page, nullptr)), "JPEG");
  // Matching bytes do not show that the PDF describes them correctly, so the page is also
  // rendered: a wrong width or colour space would change the picture.
  EXPECT_LT(differingShare(run(bitmap->createImage()), composed, 48), 0.002);
  run(source->dispose());
  run(exported->dispose());
}

}  // namespace
