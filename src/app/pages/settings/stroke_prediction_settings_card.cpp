/*
 * Shows the prediction strength as a drop-down list bound to a shared controller. A choice goes to
 * the controller as a level, and showController copies the controller's state back into the box
 * whenever an observed value changes. The controller therefore holds the truth, and the box only
 * mirrors it.
 */
#include "pages/settings/stroke_prediction_settings_card.h"

#include "controllers/stroke_prediction_controller.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_text_sizes.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The position in this table is also the row in the box. showController selects the row by the
// level's numeric value, so the values must run from 0 in this same order: medium sits at row 2
// and must equal 2.
constexpr StrokePredictionLevel::Value kPredictionLevels[] = {StrokePredictionLevel::off, StrokePredictionLevel::weak,
                                                    StrokePredictionLevel::medium, StrokePredictionLevel::strong};

// Registers the controller on first use, so that cards built later find the same instance and
// share its level.
std::shared_ptr<StrokePredictionController> predictionController() {
  tk::Container& container = tk::Container::instance();
  if (container.isRegistered<StrokePredictionController>()) return container.find<StrokePredictionController>();
  return container.put(std::make_shared<StrokePredictionController>());
}

}  // namespace

StrokePredictionSettingsCard::StrokePredictionSettingsCard(bool narrow, QWidget* parent)
    : QWidget(parent), _controller(predictionController()), _levels(new QComboBox) {
  setObjectName(QStringLiteral("strokePredictionSettingsCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(narrow ? 14 : 18, narrow ? 10 : 13, narrow ? 14 : 18, narrow ? 12 : 15);
  column->setSpacing(4);
  column->addWidget(new SettingsLabel(QStringLiteral("笔画预测"), &SettingsPalette::inkColor,
                                      SettingsTextSizes::title(narrow), QFont::DemiBold));
  auto* description = new SettingsLabel(QStringLiteral("档位越高，跟笔效果越明显，但也可能导致笔画超前。"),
                                        &SettingsPalette::mutedColor, SettingsTextSizes::subtitle(narrow));
  description->setWordWrap(true);
  column->addWidget(description);
  column->addSpacing(6);
  for (const StrokePredictionLevel level : kPredictionLevels) _levels->addItem(level.label());
  _levels->setObjectName(QStringLiteral("strokePredictionLevels"));
  column->addWidget(_levels);
  // Unlike currentIndexChanged, activated fires only when the user picks a row, so showing the
  // controller's level does not store it again.
  connect(_levels, &QComboBox::activated, this, [this](int index) {
    tk::detach(_controller->setLevelAsync(kPredictionLevels[index]), QStringLiteral("the stroke prediction level"));
  });
  // Both observers ignore the value they receive and read the controller afresh, so the row and
  // the enabled state are updated together.
  tk::observe(this, _controller->coefficient, [this](double) { showController(); });
  tk::observe(this, _controller->isLoading, [this](bool) { showController(); });
  showController();
}

void StrokePredictionSettingsCard::showController() {
  // Silences the box while the row is set from code, so that listeners do not take it for a
  // choice. The box stays disabled while the controller is loading.
  const QSignalBlocker quiet(_levels);
  _levels->setCurrentIndex(int(_controller->currentLevel()));
  _levels->setEnabled(!_controller->isLoading.value());
}
