/*
 * Shows or hides itself by the controller's isActive(), asked once at construction and again at
 * each notice from targetCardId.
 */
#include "pages/study/continuous_extract_stop_button.h"

#include "controllers/continuous_extract_controller.h"
#include "base/registered_controller.h"

ContinuousExtractStopButton::ContinuousExtractStopButton(QWidget* parent)
    : QPushButton(label, parent), _continuous(registeredController<ContinuousExtractController>()) {
  setObjectName(QStringLiteral("continuous_extract_stop"));
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  setStyleSheet(QStringLiteral("#continuous_extract_stop { color: white; background: rgba(0, 0, 0, 166);"
                               " border: none; border-radius: 6px; padding: 6px 14px; }"));
  if (_continuous) {
    connect(this, &QPushButton::clicked, this, [this] { _continuous->stop(); });
    _targetWorker = _continuous->targetCardId.subscribe([this](const auto&) { _follow(); });
  }
  _follow();
}

void ContinuousExtractStopButton::_follow() {
  setVisible(_continuous && _continuous->isActive());
  // isVisible() is also false while a parent is hidden, so the button is not placed in that case.
  if (isVisible()) place();
}

void ContinuousExtractStopButton::place() {
  if (!parentWidget()) return;
  // The size must be settled before centring: 200 wide in a parent of 500, it lands at x = 150.
  adjustSize();
  move((parentWidget()->width() - width()) / 2, topGap);
  raise();
}
