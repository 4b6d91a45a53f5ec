#pragma once

#include "folira/drawpath/draw_point.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class BeautifiedHandwritingRecognitionService;
class DrawPath;
class QLineEdit;

// Handwriting with a pen into a one-line search field. The strokes of a
// burst of writing are recognised as text once the pen pauses, and the text
// is typed in at the cursor; a pen tap only places the cursor. Without a
// recogniser, writing says that the action is not available. Pen events
// never reach the field as mouse events, so writing selects nothing.
class SearchFieldHandwriting : public QObject {
 public:
  // The pause after the last stroke that ends a burst of writing.
  static constexpr int pauseMs = 700;
  // How far the pen moves (pixels) before a press counts as writing.
  static constexpr double writingDistance = 4;
  static const QString unavailableNotice;

  using Notice = std::function<void(const QString& text)>;

  SearchFieldHandwriting(QLineEdit& field, std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition,
                         Notice notice);

  // The strokes of one burst, in the field's pixels, as stroke records.
  static std::vector<std::shared_ptr<DrawPath>> strokesOf(const std::vector<std::vector<DrawPoint>>& burst);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _endStroke(QPointF at);
  QCoro::Task<void> _recognizeBurstAsync();

  QLineEdit& _field;
  std::shared_ptr<BeautifiedHandwritingRecognitionService> _recognition;
  Notice _notice;
  std::vector<std::vector<DrawPoint>> _burst;
  std::vector<DrawPoint> _stroke;
  QPointF _pressedAt;
  bool _writing = false;
  QTimer _pause;
};
