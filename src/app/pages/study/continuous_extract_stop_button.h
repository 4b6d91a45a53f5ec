#pragma once

#include "toolkit/rx/subscription.h"

#include <QPushButton>

#include <memory>

class ContinuousExtractController;

// The button over a PDF viewport that shows while continuous extraction
// runs and ends it when pressed. Hidden without the controller.
class ContinuousExtractStopButton : public QPushButton {
 public:
  static inline const QString label = QStringLiteral("连续摘录中，点击此处关闭");
  static constexpr int topGap = 8;

  explicit ContinuousExtractStopButton(QWidget* parent);

  // Centred at the top of the parent.
  void place();

 private:
  void _follow();

  std::shared_ptr<ContinuousExtractController> _continuous;
  tk::Subscription _targetWorker;
};
