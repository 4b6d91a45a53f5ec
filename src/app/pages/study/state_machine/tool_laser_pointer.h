#pragma once

#include "pages/study/state_machine/tool_base.h"
#include "toolkit/rx/rx.h"
#include "utils/laser_pointer_paint_helper.h"

#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class DocumentController;
class DrawController;
class LaserPointerController;

// The laser page tool: while a pointer moves a glowing trail follows it on
// the screen; when it lifts, every trail of that viewport fades out together
// over the set lifetime. A second finger ends the trail and lets the page
// pan. Nothing is stored; the trails stay where they were drawn on the
// screen.
class ToolLaserPointer : public ToolBase {
 public:
  static constexpr int fadeTickMs = 16;
  // Milliseconds of a monotonic clock.
  using Clock = std::function<qint64()>;

  // The controllers come from the container.
  explicit ToolLaserPointer(Clock clock = {});
  ToolLaserPointer(std::shared_ptr<DrawController> drawController, std::shared_ptr<LaserPointerController> settings,
                   Clock clock = {});

  PageToolKind kind() const override { return PageToolKind::laserPointer; }
  void leave() override;
  void pointerDown(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                   const QString& filePathName, PdfViewerController& controller, int viewportIndex) override;
  void pointerMove(const DrawingPointerEvent& event, const QString& filePathName, PdfViewerController& controller,
                   int viewportIndex) override;
  void pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                 const QString& filePathName, PdfViewerController& controller, int viewportIndex) override;
  void pointerCancel(const DrawingPointerEvent& event) override;
  void drawViewportOverlay(QPainter& canvas, QSizeF viewportSize, const QString& filePathName,
                           PdfViewerController& controller, int viewportIndex, bool darkMode,
                           bool invertCanvasColors) const override;

  // The viewport's trails (screen positions) when they belong to that
  // document, else none.
  std::vector<LaserPointerTrace> getViewportTraces(int viewportIndex, const QString& filePathName) const;
  // 1 while drawing, then fading; 0 without trails or for another document.
  double getViewportOpacity(int viewportIndex, const QString& filePathName) const;
  // Runs one fade step at once, as the timer does.
  void fadeTick();

  // +1 on every change of any trail.
  tk::Rx<qint64> revision{0};

 private:
  struct ViewportInfo {
    // The document controller's viewer, when it holds it.
    std::weak_ptr<PdfViewerController> viewer;
    QString filePathName;
    std::optional<int> activePointer;
    bool multiTouch = false;
    std::optional<qint64> fadeStart;
    std::set<int> pointers;
    // Oldest first; the active trail is the last one.
    std::vector<LaserPointerTrace> trails;
  };

  bool _shouldHandle(PointerKind kind) const;
  void _finishTrail(ViewportInfo& info);
  void _startFade();
  double _opacityOf(const ViewportInfo& info) const;
  void _changed();
  static void _enablePan(const ViewportInfo& info);

  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<LaserPointerController> _settings;
  std::shared_ptr<DocumentController> _documents;
  Clock _clock;
  std::map<int, ViewportInfo> _viewports;
  QTimer _fadeTimer;
};
