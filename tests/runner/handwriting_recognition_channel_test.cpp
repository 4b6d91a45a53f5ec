// The application's recognition service over the host window's messenger,
// served by the recognition plug-in that the window registers.
#include "controllers/beautified_handwriting_recognition_service_impl.h"
#include "runner/engine_host_window.h"
#include "support/run_task.h"
#include "utils/app_engine.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

void attachRecognitionEngine(tk::Engine* engine) { AppEngine::attach(engine); }

std::shared_ptr<DrawPath> stroke(const QString& id, double x0, double y0, double x1, double y1) {
  std::vector<StrokePoint> points;
  // Thirteen evenly spaced points with both ends included; for the stroke across, i = 6 gives (50,
  // 50), where it meets the stroke down.
  for (int i = 0; i <= 12; ++i) points.push_back({x0 + (x1 - x0) * i / 12, y0 + (y1 - y0) * i / 12, 0.5});
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = id, .studySetId = "s", .filePathName = "a.pdf", .layerId = "l", .pageNumber = 1,
      .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = 1,
      .opacity = 100, .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::pdfPage,
      .offsetXOfPage = 0, .offsetYOfPage = 0, .width = 0, .height = 0});
}

// Goes the whole way from drawn paths to text: the window's entry function attaches the engine,
// the service sends the strokes over that engine's messenger and the real recogniser answers. It
// therefore needs an installed model that can read the character.
TEST(HandwritingRecognitionChannelTest, AHandwrittenTenBecomesTextThroughTheRunnersPlugin) {
  EngineHostWindow window(&attachRecognitionEngine);
  // Creating the window comes before the service is used, because the entry function passed to the
  // window is what attaches the engine.
  window.create("test", {0, 0}, {200, 100});
  const auto service = std::make_shared<BeautifiedHandwritingRecognitionServiceImpl>();
  const auto result = run(service->recognizeAsync({stroke("across", 0, 50, 100, 50), stroke("down", 50, 0, 50, 100)}));
  EXPECT_EQ(result.text, "十");
  EXPECT_EQ(result.message, BeautifiedHandwritingRecognitionServiceImpl::oneLineMessage);
  // The attachment is static and does not end with the window, so it is cleared here while the
  // window still exists.
  AppEngine::attach(nullptr);
}

}  // namespace
