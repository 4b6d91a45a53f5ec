/*
 * Runs the screenshot flow from the request to the stored picture, with the capture itself
 * replaced by a lambda that returns bytes, cancels or throws. Before capturing, the flow needs a
 * writable layer and, on a canvas, a known viewport centre; afterwards it stores the picture, and
 * on a PDF page hands it to the current tool as the selection. The fixture shows a real PDF scene
 * and remembers the rows it starts with, so tests can look at just the added ones.
 */
#include "pages/study/screenshot_capture.h"

#include "../../../../tools/pdf_view_scene.h"
#include "app/pages/command/registered_fake.h"
#include "database/repos/text_or_picture_info_repos.h"
#include "pages/command/command_manager.h"
#include "support/fake_document_controller.h"
#include "support/recording_canvas.h"
#include "support/stub_document_layer_controller.h"
#include "toolkit/channel/platform_exception.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using pdf_view_scene::wait;

class Layers : public StubDocumentLayerController {
 public:
  std::optional<QString> requireWritableLayerId(const QString&) override {
    return writable ? std::optional<QString>("layer") : std::nullopt;
  }
  bool writable = true;
};

class SelectingTool : public ToolBase {
 public:
  bool supportsInjectedSingleSelection() const override { return true; }
  // Only records the object, so a test can tell whether the flow selected the picture and which
  // one it was.
  void injectSingleSelection(const StudySet&, int, PdfViewerController&, std::shared_ptr<TextOrPictureEx> object) override {
    injected = std::move(object);
  }
  std::shared_ptr<TextOrPictureEx> injected;
};

QByteArray pngOf(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(10, 120, 200, 180));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class ScreenshotCaptureTest : public ::testing::Test {
 protected:
  ScreenshotCaptureTest() {
    tk::Container::instance().put(std::make_shared<CommandManager>());
    documents->studySet = scene.studySet;
    documents->displayed = {StudyDocument{.filePathName = pdf_view_scene::Scene::filePathName, .type = DocumentType::pdf}};
    scene.tools->setNewTool(tool);
    view = scene.show(QSize(640, 820));
    documents->activeViewer = scene.controller;
    // The scene may bring rows of its own; their ids are noted before any capture so that pictures
    // can leave them out.
    for (const TextOrPictureInfo& row : rows()) sceneRows << row.id;
  }
  ~ScreenshotCaptureTest() override {
    // The view goes first, while the scene it shows is still alive, and the command manager is
    // removed so that it does not stay in the shared container for later tests.
    view.reset();
    scene.tools->setNewTool(std::make_shared<ToolBase>());
    tk::Container::instance().remove<CommandManager>(true);
  }
  // Runs the flow with a capture that answers the bytes or raises the failure.
  void capture(bool hideApp = false) {
    // Blocks until the flow has ended. The capture lambda is a coroutine and reaches its captures
    // through the lambda object, so that object and the fixture must outlive it.
    wait(ScreenshotCapture::handleScreenshotCaptureAsync(
        hideApp, [this](const QString& message) { shown << message; },
        [this](bool hide) -> QCoro::Task<std::optional<QByteArray>> {
          // Noted before the throw, so a failing capture still counts as an attempt. A set failure
          // wins over the answer, whatever that holds.
          captures << hide;
          if (failure) throw *failure;
          const std::optional<QByteArray> bytes = answer;
          co_return bytes;
        }));
  }
  std::vector<TextOrPictureInfo> rows() {
    return wait(TextOrPictureInfoRepos().getListByStudysetAsync(scene.studySet.id));
  }
  // The pictures stored since the scene was set up.
  std::vector<TextOrPictureInfo> pictures() {
    std::vector<TextOrPictureInfo> found;
    for (TextOrPictureInfo& row : rows())
      if (!sceneRows.contains(row.id)) found.push_back(std::move(row));
    return found;
  }

  pdf_view_scene::Scene scene;
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  RegisteredFake<DocumentLayerController, Layers> layers;
  std::shared_ptr<SelectingTool> tool = std::make_shared<SelectingTool>();
  std::unique_ptr<PdfView> view;
  QSet<QString> sceneRows;
  std::optional<QByteArray> answer = pngOf(QSize(300, 150));
  std::optional<tk::PlatformException> failure;
  QList<bool> captures;
  QStringList shown;
};

TEST_F(ScreenshotCaptureTest, TheCaptureLandsUnchangedInTheMiddleOfTheVisiblePartOfThePageThatShowsMost) {
  const PdfPageLayout& layout = scene.controller->layout();
  const QRectF second = layout.pageRects.at(1);
  // Puts the point 100 below the top of page 2 in the middle of the view. In a view about 820 high
  // roughly 510 then lies below that top and 310 above it, so page 2 shows more than page 1.
  scene.controller->setValue(scene.controller->calcMatrixFor(QPointF(second.center().x(), second.top() + 100), 1));
  const QRectF visible = scene.controller->visibleRect();
  capture(true);

  EXPECT_EQ(captures, QList<bool>{true});
  const auto inserted = pictures();
  ASSERT_EQ(inserted.size(), 1u);
  const TextOrPictureInfo& picture = inserted.front();
  EXPECT_EQ(picture.pageNumber, 2);
  EXPECT_EQ(picture.positionType, EPositionType::pdfPage);
  EXPECT_NEAR(picture.offsetX, second.width() / 2 - layout.kuotuLeft, 0.01);
  // The visible part of page 2 runs from its top to whichever ends first, the page or the view.
  // Its middle is then made relative to the page and to the layout's top offset; page numbers
  // count from 1 here, while pageRects counts from 0.
  EXPECT_NEAR(picture.offsetY, (second.top() + std::min(second.bottom(), visible.bottom())) / 2 - second.top() - layout.topForPage(2), 0.01);
  // The 300 by 150 pixel capture is stored at a third of its pixel size.
  EXPECT_DOUBLE_EQ(picture.width, 100);
  EXPECT_DOUBLE_EQ(picture.height, 50);
  ASSERT_TRUE(picture.data.endsWith(".png"));
  QFile file(scene.folder + "/" + picture.data);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), *answer);
  ASSERT_TRUE(tool->injected);
  EXPECT_EQ(tool->injected->textOrPictureInfo.id, picture.id);
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ScreenshotCaptureTest, ALayerThatCannotBeWrittenACancelAndAFailedCaptureInsertNothing) {
  layers->writable = false;
  capture();
  EXPECT_TRUE(captures.isEmpty()) << "the capture never starts";
  layers->writable = true;
  answer.reset();
  capture();
  // Covers the read-only layer as well: neither attempt has shown a message so far.
  EXPECT_TRUE(shown.isEmpty()) << "a cancel says nothing";
  failure = tk::PlatformException("error", QStringLiteral("没有权限"));
  capture();
  // An exception without a message falls back to the general text, the second entry expected
  // below.
  failure = tk::PlatformException("error");
  capture();
  EXPECT_EQ(shown, (QStringList{"提示：没有权限", "提示：截图失败"}));
  EXPECT_TRUE(pictures().empty());
  EXPECT_FALSE(tool->injected);
}

TEST_F(ScreenshotCaptureTest, OnACanvasThePictureGoesToTheViewportCentreInMillimetresUnselected) {
  documents->displayed = {StudyDocument{.filePathName = "canvas-1", .type = DocumentType::infiniteCanvas}};
  capture();
  EXPECT_EQ(shown, QStringList{ScreenshotCapture::canvasUnavailable}) << "no canvases yet";
  // Registered only now, so the first attempt met no canvas controller at all, and this one has a
  // controller but no viewport centre yet.
  RegisteredFake<InfiniteCanvasController, RecordingCanvas> canvas;
  capture();
  EXPECT_TRUE(captures.isEmpty()) << "no viewport size, no capture";
  canvas->viewportCenters[{"canvas-1", 0}] = QPointF(40, 70);
  capture();
  const auto inserted = pictures();
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted.front().filePathName, "canvas-1");
  EXPECT_EQ(inserted.front().positionType, EPositionType::canvas);
  EXPECT_EQ(QPointF(inserted.front().offsetX, inserted.front().offsetY), QPointF(40, 70));
  // Canvas sizes are in millimetres: the width of 100 points, at 72 to the inch, becomes about
  // 35.28.
  EXPECT_NEAR(inserted.front().width, 100 * 25.4 / 72, 1e-9);
  EXPECT_FALSE(tool->injected);
}

}  // namespace
