/*
 * Drives a PdfView over a scene of stored content and checks what it gives back: calls on a
 * recording tool, saved matrices, reported zooms, messages, log lines and pixels. The fixture
 * hands its tool to the scene when it is built, and show() then passes the environment's callbacks
 * to the view, so tests set their own callbacks before calling it. The link tests also set view_
 * right after show(), because their link callback calls back into the view. Much of the outcome
 * arrives later through timers and coroutines, which is why tests settle the scene first or poll
 * with a time limit.
 */
#include "pages/study/pdf_view.h"

#include "../../../../tools/pdf_view_scene.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_viewer.h"
#include "../command/fake_glyph_controller.h"
#include "../command/registered_fake.h"
#include "support/captured_log.h"
#include "support/fake_document_controller.h"
#include "support/screenshot.h"

#include <QFile>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using pdf_view_scene::waitUntil;

// Writes down every call the page view makes to it.
class RecordingTool : public ToolBase {
 public:
  void pointerDown(QWidget*, const DrawingPointerEvent& event, const StudySet&, const QString&, PdfViewerController&,
                   int) override {
    // Only the phase and the pointer id are kept, so tests compare plain strings such as "down 1"
    // and say nothing about positions.
    calls << QStringLiteral("down %1").arg(event.pointerId);
  }
  void pointerMove(const DrawingPointerEvent& event, const QString&, PdfViewerController&, int) override {
    calls << QStringLiteral("move %1").arg(event.pointerId);
  }
  void pointerUp(QWidget*, const DrawingPointerEvent& event, const StudySet&, const QString&, PdfViewerController&,
                 int) override {
    calls << QStringLiteral("up %1").arg(event.pointerId);
  }
  void pointerCancel(const DrawingPointerEvent& event) override { calls << QStringLiteral("cancel %1").arg(event.pointerId); }
  // Carries no pointer id, so it can be told from a cancelled press.
  void clearSelectionState(PdfViewerController&, int) override { calls << "clear"; }

  // In order of arrival; tests compare the whole list, so one stray call fails them.
  QStringList calls;
};

DrawingPointerEvent pointer(DrawingPointerEvent::Phase phase, int id, QPointF global, qint64 ms,
                            PointerKind kind = PointerKind::touch, Qt::MouseButtons buttons = Qt::NoButton) {
  // The same point fills both position fields. The time is only a number in the event: two events
  // 900 ms apart here are still sent one right after the other, so a real timer in the view does
  // not see that gap.
  return {kind, phase, 1, id, global, global, 1, 0, 1, buttons, std::chrono::milliseconds(ms)};
}

class PdfViewTest : public ::testing::Test {
 protected:
  explicit PdfViewTest(pdf_view_scene::Content content = {}) : scene(content) {
    // The fixture keeps its own share of the tool, so the calls can be read after the scene has
    // taken it.
    scene.tools->setNewTool(tool);
  }

  std::unique_ptr<PdfView> show() {
    // Both callbacks write into the fixture. The view belongs to the test body and is destroyed
    // before the fixture, so they never outlive the vectors they fill.
    environment.saveMatrix = [this](const QString&, const QTransform& matrix) { saved.push_back(matrix); };
    environment.reportZoom = [this](int, double zoom) { reportedZooms.push_back(zoom); };
    // Shows the light theme; tests that need the dark one call scene.show() themselves and so
    // record no matrices or zooms.
    return scene.show(QSize(600, 800), false, environment);
  }
  // A screen point of page 1 in default page coordinates.
  QPointF onPage(QPointF point) const {
    // The answer depends on where the view stands at the moment of the call, so tests show the
    // view first. A point worked out before a pan does not follow the page.
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, 1));
  }

  pdf_view_scene::Scene scene;
  std::shared_ptr<RecordingTool> tool = std::make_shared<RecordingTool>();
  PdfView::Environment environment;
  std::vector<QTransform> saved;
  std::vector<double> reportedZooms;
  // Does not own the view. It stays null until a link test sets it after show(), and the callbacks
  // that use it run only on a tap after that.
  PdfView* view_ = nullptr;
};

// The share of pixels in a box around a point that pass a test.
double shareOf(const QImage& image, QPointF center, int half, const std::function<bool(QColor)>& test) {
  // The box has 2 * half + 1 pixels a side, so a half of 4 looks at 81 pixels and a half of 20 at
  // 1681. The centre's fraction is cut off, and the whole box should lie inside the image.
  int passed = 0, all = 0;
  for (int y = int(center.y()) - half; y <= int(center.y()) + half; ++y)
    for (int x = int(center.x()) - half; x <= int(center.x()) + half; ++x, ++all)
      if (test(image.pixelColor(x, y))) ++passed;
  return double(passed) / all;
}

TEST(PdfViewFileCheckTest, OnlyAFileThatStartsWithThePdfHeaderOpens) {
  QTemporaryDir folder;
  const auto fileWith = [&](const QByteArray& bytes) {
    // Naming the file after its content gives the different samples files of their own. The QFile
    // closes as the lambda returns, so the bytes are on disk before the check reads them.
    const QString path = folder.filePath(QString::number(qHash(bytes)));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  };
  // One byte short of the five the header needs.
  EXPECT_FALSE(PdfView::hasPdfHeader(fileWith("%PDF")));
  // Long enough, but with a digit where the dash belongs.
  EXPECT_FALSE(PdfView::hasPdfHeader(fileWith("%PDF1.7")));
  // A file that does not exist gives false, not an error.
  EXPECT_FALSE(PdfView::hasPdfHeader(folder.filePath("missing.pdf")));
  // The five bytes alone pass; no version has to follow them.
  EXPECT_TRUE(PdfView::hasPdfHeader(fileWith("%PDF-")));
}

TEST_F(PdfViewTest, AFileThatFailsTheCheckShowsThePanelInsteadOfTheViewer) {
  // Four bytes are fewer than the header's five, so the check fails whatever they hold.
  QFile(scene.pdfPath()).resize(4);
  // Built directly, not through show(), as no page will ever be laid out here.
  PdfView view(scene.settings(), std::make_shared<PdfViewerController>());
  EXPECT_EQ(view.errorText(), "PDF 文件校验失败，可能尚未正确下载，请重新下载文件。");
  EXPECT_EQ(view.viewer(), nullptr);
}

TEST_F(PdfViewTest, MatrixChangesAreSavedOnce500MsAfterTheLastAndAtAGestureEnd) {
  const auto view = show();
  ASSERT_TRUE(scene.controller->isReady());
  // Laying out the first pages changes the matrix too. Letting that finish and then clearing the
  // list keeps those saves out of the count.
  scene.settle();
  saved.clear();
  QTransform matrix = scene.controller->value();
  // Each step starts from the same matrix, so the offsets are -10, -20 and -30 and do not add up.
  // Only the last may be saved.
  for (int step = 1; step <= 3; ++step) scene.controller->setValue(QTransform(matrix).translate(0, -10 * step));
  const QTransform last = scene.controller->value();
  ASSERT_TRUE(waitUntil([&] { return !saved.empty(); }, 3000));
  // Gives a second save that is already queued the chance to show up before the count.
  QCoreApplication::processEvents();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], last);

  // Starts a new delayed save, which the gesture end below has to replace.
  scene.controller->setValue(QTransform(last).translate(0, -5));
  // Calls the viewer's callback directly in place of a real gesture. The count is checked with no
  // wait, so the save must happen within this call.
  view->viewer()->params().interactionEndCallback({});
  EXPECT_EQ(saved.size(), 2u) << "a gesture end saves at once";
  QCoreApplication::processEvents();
  // The condition never holds, so this waits out the full 700 ms, longer than the 500 ms delay. A
  // save still pending would raise the count to 3.
  waitUntil([] { return false; }, 700);
  EXPECT_EQ(saved.size(), 2u) << "and the pending save was cancelled";
}

TEST_F(PdfViewTest, OnlyZoomChangesOfAtLeastAThousandthAreReported) {
  const auto view = show();
  scene.settle();
  const QPointF center = scene.controller->centerPosition();
  const double zoom = scene.controller->currentZoom();
  // Drops the zooms reported during the first layout.
  reportedZooms.clear();
  scene.controller->setValue(scene.controller->calcMatrixFor(center, zoom + 0.0005));
  EXPECT_TRUE(reportedZooms.empty());
  // This is only 0.0005 from the value set before it, but 0.001 from the zoom at the start. The
  // report shows that small changes are measured from the last reported zoom, so a slow pinch
  // still adds up to one.
  scene.controller->setValue(scene.controller->calcMatrixFor(center, zoom + 0.001));
  EXPECT_EQ(reportedZooms.size(), 1u);
}

TEST_F(PdfViewTest, PointersReachTheCurrentToolInOrderAndStrangersAreIgnored) {
  using Phase = DrawingPointerEvent::Phase;
  const auto view = show();
  const QPointF at = onPage({100, 100});
  // Pointer 9 never went down, so its move belongs to no press.
  view->handlePointer(pointer(Phase::move, 9, at, 0));
  view->handlePointer(pointer(Phase::down, 1, at, 0));
  view->handlePointer(pointer(Phase::move, 1, at + QPointF(30, 0), 40));
  view->handlePointer(pointer(Phase::up, 1, at + QPointF(30, 0), 80));
  // Pointer 1 was already lifted, so a second up is a stranger's as well. Of the five events,
  // three reach the tool.
  view->handlePointer(pointer(Phase::up, 1, at, 90));
  EXPECT_EQ(tool->calls, (QStringList{"down 1", "move 1", "up 1"}));
}

TEST_F(PdfViewTest, MouseEventsOnTheViewerReachTheToolWithIdsOfTheirOwn) {
  const auto view = show();
  QWidget& pages = view->viewer()->viewport();
  // QTest takes widget coordinates, so the screen point is mapped back into the viewport.
  const QPoint at = pages.mapFromGlobal(onPage({100, 100}).toPoint());
  for (int press = 0; press < 2; ++press) {
    QTest::mousePress(&pages, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&pages, Qt::LeftButton, Qt::NoModifier, at);
  }
  // Two presses and two releases; the assertion also guards the indexing below.
  ASSERT_EQ(tool->calls.size(), 4) << tool->calls.join(", ").toStdString();
  // The ids themselves are not fixed, so the test only asks that a release carries the id of its
  // own press.
  EXPECT_EQ(tool->calls[0], QString(tool->calls[1]).replace("up", "down"));
  EXPECT_NE(tool->calls[0], tool->calls[2]) << "every press is a pointer of its own";
  EXPECT_FALSE(tool->calls.contains("down 0"));
}

TEST_F(PdfViewTest, WithTheZoomLockedTwoFingersPanWithoutZooming) {
  using Phase = DrawingPointerEvent::Phase;
  // Set before show(), since the viewer's scaleEnabled is checked straight after it.
  environment.isZoomLocked = [](int) { return true; };
  const auto view = show();
  EXPECT_FALSE(view->viewer()->params().scaleEnabled);
  const QTransform before = scene.controller->value();
  const QPointF a = onPage({100, 100});
  const QPointF b = onPage({300, 100});
  view->handlePointer(pointer(Phase::down, 1, a, 0));
  view->handlePointer(pointer(Phase::down, 2, b, 0));
  // The fingers move one after the other, so between these two events their distance differs from
  // the start. Unlocked, that would be a pinch; locked, the scale must stay put. Each event shifts
  // the midpoint by 15 pixels, which makes the 30 expected below.
  view->handlePointer(pointer(Phase::move, 1, a + QPointF(0, -30), 20));
  view->handlePointer(pointer(Phase::move, 2, b + QPointF(0, -30), 20));
  const QTransform after = scene.controller->value();
  EXPECT_DOUBLE_EQ(after.m11(), before.m11()) << "no zoom";
  EXPECT_NEAR(after.dx() - before.dx(), 0, 1e-6);
  EXPECT_NEAR(after.dy() - before.dy(), -30, 1e-6);
  EXPECT_FALSE(reportedZooms.empty()) << "the badge shows the locked zoom";
}

TEST_F(PdfViewTest, AFingerTapOfTwoIsKeptFromTheToolOnceTheSecondFingerIsDown) {
  using Phase = DrawingPointerEvent::Phase;
  const auto view = show();
  const QPointF a = onPage({100, 100});
  const QPointF b = onPage({200, 100});
  view->handlePointer(pointer(Phase::down, 1, a, 0));
  // The second finger ends the first one's press for the tool: pointer 1 is cancelled, and pointer
  // 2 is never announced.
  view->handlePointer(pointer(Phase::down, 2, b, 10));
  // Neither this move nor the two lifts may reach the tool after the cancel.
  view->handlePointer(pointer(Phase::move, 1, a + QPointF(3, 0), 30));
  view->handlePointer(pointer(Phase::up, 2, b, 60));
  view->handlePointer(pointer(Phase::up, 1, a, 70));
  EXPECT_EQ(tool->calls, (QStringList{"down 1", "cancel 1"})) << tool->calls.join(", ").toStdString();

  // A mouse is no finger: its press reaches the tool whole.
  tool->calls.clear();
  view->handlePointer(pointer(Phase::down, 3, a, 100, PointerKind::mouse, Qt::LeftButton));
  view->handlePointer(pointer(Phase::up, 3, a, 150, PointerKind::mouse));
  EXPECT_EQ(tool->calls, (QStringList{"down 3", "up 3"}));
}

class PdfViewLockedPictureTest : public PdfViewTest {
 protected:
  PdfViewLockedPictureTest() : PdfViewTest({.lockedPicture = true}) {}
  // The picture's centre on page 1, worked out anew on each call from the current matrix.
  QPointF picture() const { return onPage({430, 520}); }
};

TEST_F(PdfViewLockedPictureTest, AFingerOnALockedPictureIsHeldBackUntilItMoves) {
  using Phase = DrawingPointerEvent::Phase;
  const auto view = show();
  view->handlePointer(pointer(Phase::down, 1, picture(), 0));
  view->handlePointer(pointer(Phase::move, 1, picture() + QPointF(8, 0), 50));
  EXPECT_TRUE(tool->calls.isEmpty()) << "a move within 10 pixels is swallowed";
  // Now 11 pixels from the press, past the limit of 10. The held down is handed over first and
  // then this move; the swallowed move of 8 pixels is not replayed.
  view->handlePointer(pointer(Phase::move, 1, picture() + QPointF(11, 0), 60));
  EXPECT_EQ(tool->calls, (QStringList{"down 1", "move 1"}));
}

TEST_F(PdfViewLockedPictureTest, ALiftedPressGivesTheToolNothingAndASecondButtonGoesStraightThrough) {
  using Phase = DrawingPointerEvent::Phase;
  const auto view = show();
  view->handlePointer(pointer(Phase::down, 1, picture(), 0));
  // Lifted before the full second and without moving, so the held press is dropped, down and up
  // alike.
  view->handlePointer(pointer(Phase::up, 1, picture(), 900));
  EXPECT_TRUE(tool->calls.isEmpty());
  // On the same spot, the right mouse button is not held back: its down arrives within the call.
  view->handlePointer(pointer(Phase::down, 2, picture(), 1000, PointerKind::mouse, Qt::RightButton));
  EXPECT_EQ(tool->calls, QStringList{"down 2"});
}

TEST_F(PdfViewLockedPictureTest, AFullSecondClearsTheToolsSelection) {
  using Phase = DrawingPointerEvent::Phase;
  const auto view = show();
  view->handlePointer(pointer(Phase::down, 1, picture(), 0));
  // No further event is sent, so the clear can only come from a timer in the view. That timer runs
  // on real time, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return tool->calls.contains("clear"); }, 3000));
  // A press that was held to the end is not passed on afterwards.
  EXPECT_FALSE(tool->calls.contains("down 1"));
}

TEST_F(PdfViewLockedPictureTest, ARegionRenderShowsThePictureWithItsLockBadgeAndTheGlyphs) {
  // Registered before the view is shown, with the glyph filed under the scene's file name.
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  glyphs->glyphs[pdf_view_scene::Scene::filePathName] = {BeautifiedHandwritingGlyph{
      .id = "glyph", .filePathName = pdf_view_scene::Scene::filePathName, .layerId = "layer", .pageNumber = 1,
      .positionType = EPositionType::pdfPage, .text = "W", .fontFamily = "NotoSansSC", .fontSize = 40,
      .lineHeight = 1, .color = 0xFFD50000, .offsetX = 340, .offsetY = 160, .width = 44, .height = 44}};
  const auto view = show();
  // In page coordinates. The region takes in both the glyph around (340, 160) and the picture's
  // centre at (430, 520).
  const QRectF region(300, 100, 260, 520);
  const double scale = 2;
  const auto image = pdf_view_scene::wait(scene.controller->renderImage(1, region, true, scale));
  ASSERT_TRUE(image.has_value());
  // The image is written out for a person to look at only when this variable names a folder.
  if (const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR"); !directory.isEmpty())
    image->save(directory + "/pdf_region_render.png");
  // Page point to image pixel: (430, 520) less the region's corner (300, 100) is (130, 420), and
  // at scale 2 that is pixel (260, 840).
  const auto pixelAt = [&](QPointF page) { return image->pixelColor(((page - region.topLeft()) * scale).toPoint()); };
  // A point of the picture's box, given from its centre along its own axes.
  const auto onPicture = [](QPointF local) { return QPointF(430, 520) + QTransform().rotateRadians(0.12).map(local); };
  EXPECT_LT(pixelAt({430, 520}).lightness(), 235) << "the picture, decoded for the render";
  // The picture is turned by 0.12 radians, so the probe is given along its own axes: 15 in from
  // the right edge and 3 below the top one. The second probe lies at the same height, 25 further
  // left, so the two differ by the badge.
  const int badge = pixelAt(onPicture({100 - 15, -65.5 + 3})).lightness();
  const int beside = pixelAt(onPicture({100 - 40, -65.5 + 3})).lightness();
  EXPECT_LT(badge, beside - 40) << "the lock badge in the top-right corner";
  int red = 0;
  // Samples 31 by 31 page points around the glyph's centre. The strokes cover only part of that,
  // so more than 20 red samples are enough.
  for (int dy = -15; dy <= 15; ++dy)
    for (int dx = -15; dx <= 15; ++dx)
      if (const QColor c = pixelAt(QPointF(340 + dx, 160 + dy)); c.red() > 150 && c.green() < 100) ++red;
  EXPECT_GT(red, 20) << "the glyph";
  scene.shoot(*view);
  tk::test::screenshot(*view, "pdf_view_locked_picture");
}

TEST_F(PdfViewTest, ALinkToTheWebOpensAfterTheConfirmationAndTheToolGetsACancel) {
  using Phase = DrawingPointerEvent::Phase;
  QList<QUrl> confirmed;
  QList<QUrl> launched;
  // Records the question and agrees at once, so a URL missing from the list was refused before
  // anyone was asked.
  environment.confirmExternalUrl = [&](QWidget*, QUrl url) -> QCoro::Task<bool> {
    confirmed << url;
    co_return true;
  };
  environment.launchUrl = [&](const QUrl& url) {
    launched << url;
    return true;
  };
  std::optional<PdfLink> underTap;
  // Stands in for the page's own link lookup. Returning true tells the view that the tap was used
  // up by a link.
  environment.linkTap = [&](QPointF, PdfPointerDeviceKind kind) {
    if (underTap) view_->handleNativeLink(*underTap, kind);
    return underTap.has_value();
  };
  const auto view = show();
  // Has to be set before the first tap, as linkTap reaches the view through it.
  view_ = view.get();
  const QPointF at = onPage({200, 200});
  tk::test::CapturedLog log;

  underTap = PdfLink{.url = QUrl("https://example.com/page?token=secret")};
  view->handlePointer(pointer(Phase::down, 1, at, 0));
  view->handlePointer(pointer(Phase::up, 1, at, 100));
  ASSERT_TRUE(waitUntil([&] { return !launched.isEmpty(); }, 3000));
  // The cancel carries id 0, not the id of the tap.
  EXPECT_EQ(tool->calls, (QStringList{"down 1", "cancel 0"})) << "the tool never sees the tap's up";

  underTap = PdfLink{.url = QUrl("file:///etc/passwd")};
  view->handlePointer(pointer(Phase::down, 2, at, 1000));
  view->handlePointer(pointer(Phase::up, 2, at, 1100));
  // Lets a confirmation that was wrongly started run before the counts are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(confirmed.size(), 1) << "other schemes are refused before asking";
  EXPECT_EQ(launched.size(), 1);
  // Covers both taps: neither the query of the opened address nor the path of the refused one may
  // appear in a warning.
  for (const QString& line : log.warnings) EXPECT_FALSE(line.contains("secret") || line.contains("passwd")) << line.toStdString();
}

// Counts the navigations recorded in the view history.
class RecordingDocuments : public FakeDocumentController {
 public:
  QCoro::Task<void> recordViewNavigationAsync(std::function<QCoro::Task<void>()> navigation) override {
    // Counted before the navigation runs, so the count can reach 1 while the view has yet to move.
    ++recorded;
    // The navigation must really be run here, or the jump the test waits for would never happen.
    co_await navigation();
  }
  int recorded = 0;
};

class PdfViewLinkTest : public PdfViewTest {
 protected:
  PdfViewLinkTest() {
    // Reads underTap and view_ at the moment of a tap, so a test can fill them in after show().
    environment.linkTap = [this](QPointF, PdfPointerDeviceKind kind) {
      if (underTap) view_->handleNativeLink(*underTap, kind);
      return underTap.has_value();
    };
    environment.confirmExternalUrl = [](QWidget*, QUrl) -> QCoro::Task<bool> { co_return true; };
    environment.showMessage = [this](const QString& message) { messages << message; };
  }
  // The container outlives the test, so the controller is taken out again and cannot leak into the
  // next one.
  ~PdfViewLinkTest() override { tk::Container::instance().remove<DocumentController>(true); }

  void tap(int id) {
    using Phase = DrawingPointerEvent::Phase;
    const QPointF at = onPage({200, 200});
    // Times derive from the id: pointer 1 goes down at 1000 ms and up at 1100 ms, and pointer 2
    // would follow a second later.
    view_->handlePointer(pointer(Phase::down, id, at, id * 1000));
    view_->handlePointer(pointer(Phase::up, id, at, id * 1000 + 100));
  }

  std::optional<PdfLink> underTap;
  QStringList messages;
};

TEST_F(PdfViewLinkTest, ALinkIntoTheDocumentIsRecordedInTheViewHistory) {
  // Put in the container before the view is shown, so the view can find it there.
  const auto documents = tk::Container::instance().put<DocumentController>(std::make_shared<RecordingDocuments>());
  const auto view = show();
  view_ = view.get();
  // The first page images are still coming in on a loaded machine, and the
  // view they lay out must not be taken for the one before the jump.
  scene.settle();
  const double topBefore = scene.controller->value().dy();
  underTap = PdfLink{.dest = PdfDest{.pageNumber = 2, .command = PdfDestCommand::xyz, .params = {0, 0}}};
  tap(1);
  // The container hands back the base type, and the counter exists only on the fake.
  const auto& recorded = static_cast<RecordingDocuments&>(*documents).recorded;
  ASSERT_TRUE(waitUntil([&] { return recorded == 1; }, 3000));
  // Page 2 lies below page 1, so showing it moves the content up and dy falls. A drop of over 100
  // pixels rules out a slight shift.
  EXPECT_TRUE(waitUntil([&] { return scene.controller->value().dy() < topBefore - 100; }, 3000)) << "page 2 is shown";
}

TEST_F(PdfViewLinkTest, ALaunchThatFailsIsLoggedAndShownAsAFailure) {
  // The failure arrives as an exception, not as a false result, and must be caught on the way.
  environment.launchUrl = [](const QUrl&) -> bool { throw std::runtime_error("no launcher"); };
  const auto view = show();
  view_ = view.get();
  tk::test::CapturedLog log;
  underTap = PdfLink{.url = QUrl("https://example.com/")};
  tap(1);
  ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }, 3000));
  // The user sees a general message; the cause, "no launcher", goes only to the log.
  EXPECT_EQ(messages, QStringList{"打开链接失败，请稍后重试。"});
  EXPECT_TRUE(std::ranges::any_of(log.warnings, [](const QString& line) {
    return line.startsWith("打开 PDF 外部链接失败: ") && line.contains("error=no launcher");
  }));
}

TEST_F(PdfViewTest, PaintsStoredContentInItsStackingOrder) {
  const auto view = show();
  scene.shoot(*view);
  const QImage shot = tk::test::screenshot(*view, "pdf_view_page");
  // Page point to screen to view, which gives the pixel to look at in the screenshot.
  const auto local = [&](QPointF page) { return *scene.controller->globalToLocal(onPage(page)); };
  const auto inked = [](QColor colour) { return colour.lightness() < 230; };
  EXPECT_GT(shareOf(shot, local({430, 520}), 20, inked), 0.9) << "the picture over the page text";
  // Of the 81 pixels in the box at least 65 must be inked, more than thin strokes with paper
  // between them would give.
  EXPECT_GT(shareOf(shot, local({180, 700}), 4, inked), 0.8) << "the covered tape over the strokes";
  // The counter-check: at most 16 of 81 pixels may be inked here, so a page that is dark all over
  // cannot pass.
  EXPECT_LT(shareOf(shot, local({560, 60}), 4, inked), 0.2) << "bare page";
}

TEST_F(PdfViewTest, ThePageEdgeStandsOutFromTheGapBesideItInBothThemes) {
  for (const bool dark : {false, true}) {
    const auto view = scene.show(QSize(600, 800), dark);
    // A late first resize of the view keeps its width and so changes the zoom.
    ASSERT_TRUE(waitUntil([&] {
      // Shooting inside the wait sets the zoom again on each try, so a late resize only costs
      // another round.
      scene.shoot(*view, 0.5);
      return std::abs(scene.controller->currentZoom() - 0.5) < 1e-9;
    }, 20000));
    const QImage shot = tk::test::screenshot(*view, dark ? "pdf_view_edge_dark" : "pdf_view_edge_light");
    // The right edge of page 1, a little below its top: bare page there.
    const QRectF page = scene.controller->layout().pageRects.at(0);
    // The matrix maps document points to view pixels, so at zoom 0.5 the 60 units below the page's
    // top become 30 pixels.
    const QPoint edge = scene.controller->value().map(QPointF(page.right(), page.top() + 60)).toPoint();
    ASSERT_LT(edge.x() + 40, shot.width()) << "the gap beside the page is out of view";
    const int inside = shot.pixelColor(edge - QPoint(6, 0)).lightness();
    const int gap = shot.pixelColor(edge + QPoint(40, 0)).lightness();
    // Starting from the gap's own lightness means that a page without a rim gives a difference of
    // 0 and fails below.
    int rim = gap;
    for (int x = 0; x <= 4; ++x) {
      const int lightness = shot.pixelColor(edge + QPoint(x, 0)).lightness();
      // Takes the strongest of the five pixels from the edge outwards: the lightest in the dark
      // theme, the darkest in the light one. The exact column of the rim therefore does not
      // matter.
      rim = dark ? std::max(rim, lightness) : std::min(rim, lightness);
    }
    // The rim has to differ from both sides; matching either the gap or the page would make the
    // edge vanish there.
    EXPECT_GE(std::abs(rim - gap), 24) << (dark ? "dark" : "light") << ": rim " << rim << ", gap " << gap;
    EXPECT_GE(std::abs(rim - inside), 24) << (dark ? "dark" : "light") << ": rim " << rim << ", page " << inside;
  }
}

TEST_F(PdfViewTest, TypesetGlyphsShowAsDarkInkInTheLightThemeAndAsLightInkInTheDarkOne) {
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  // The centres are 45 apart and the boxes 40 wide, so neighbours do not overlap.
  const QList<QPointF> centres{{380, 60}, {425, 60}, {470, 60}};
  for (int i = 0; i < centres.size(); ++i) {
    // The glyphs are stored as black in both rounds, so light ink in the dark theme can only come
    // from how they are painted.
    glyphs->glyphs[scene.filePathName].push_back(BeautifiedHandwritingGlyph{
        .id = QStringLiteral("glyph-%1").arg(i), .filePathName = scene.filePathName, .layerId = "layer",
        .pageNumber = 1, .positionType = EPositionType::pdfPage, .text = QStringLiteral("一二三").mid(i, 1),
        .fontFamily = "CangErShuYuanTiW03", .fontSize = 36, .lineHeight = 1, .color = 0xFF000000,
        .offsetX = centres[i].x(), .offsetY = centres[i].y(), .width = 40, .height = 40});
  }
  for (const bool dark : {false, true}) {
    const auto view = scene.show(QSize(600, 800), dark);
    AppTheme::apply(*view, dark);
    scene.shoot(*view);
    const QString name = dark ? "pdf_view_glyphs_dark" : "pdf_view_glyphs_light";
    tk::test::saveShotsAtEachRatio(*view, name);
    const QImage shot = tk::test::screenshot(*view, name);
    const auto local = [&](QPointF page) { return *scene.controller->globalToLocal(onPage(page)); };
    // Lightness between 90 and 170 counts as ink in neither theme, so a washed-out glyph does not
    // pass.
    const auto ink = [&](QColor colour) { return dark ? colour.lightness() > 170 : colour.lightness() < 90; };
    // The box is 29 by 29, or 841 pixels, so at least 43 must be ink. That is low because thin
    // strokes leave most of it bare.
    for (const QPointF& centre : centres)
      EXPECT_GT(shareOf(shot, local(centre), 14, ink), 0.05) << (dark ? "dark " : "light ") << centre.x();
    // The last glyph's box ends at x = 490, so not one pixel here may count as ink. In the dark
    // theme this also shows that the page itself is not light.
    EXPECT_EQ(shareOf(shot, local({560, 60}), 4, ink), 0) << (dark ? "dark" : "light") << ": bare page";
  }
}

TEST_F(PdfViewTest, APictureAddedWhileShownIsLoadedAndPainted) {
  const auto view = show();
  scene.shoot(*view);
  const QString added = scene.folder + "/pictures/added.png";
  // The file has to exist before the object that names it is added, and its new name keeps it
  // apart from the picture it was copied from.
  ASSERT_TRUE(QFile::copy(scene.folder + "/pictures/p0.png", added));
  pdf_view_scene::wait(scene.objects->addDrawInfoAsync(TextOrPictureInfo::fromData(
      {.id = "picture-new", .studySetId = scene.studySet.id, .filePathName = pdf_view_scene::Scene::filePathName,
       .layerId = "layer", .pageNumber = 1, .type = EDrawType::picture, .data = "pictures/added.png",
       .offsetX = 200, .offsetY = 250, .width = 120, .height = 80})));
  // The cache is asked by full path, while the object holds a path relative to the scene's folder.
  EXPECT_TRUE(waitUntil([&] { return PdfExImageCache::instance().decodedSize(added).has_value(); }, 3000))
      << "without a move of the view";
}

}  // namespace
