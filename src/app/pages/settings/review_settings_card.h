#pragma once

#include "models/review_settings.h"

#include <QCoroTask>
#include <QWidget>

#include <array>
#include <memory>

class CustomReviewIntervalRow;
class ReviewController;
class SettingsSwitchTile;
class SettingsTile;

// The card of how review works: its intensity, the custom intervals that
// the intensity "自定义" uses, whether hard cards come back at the end of
// the pass, and how much of a card the question side shows. It keeps no
// settings: it shows the review controller's and sends every change there.
class ReviewSettingsCard : public QWidget {
 public:
  ReviewSettingsCard(std::shared_ptr<ReviewController> controller, bool compact, QWidget* parent = nullptr);

  CustomReviewIntervalRow* intervalRow(ReviewDifficulty difficulty) const { return _rows[int(difficulty)]; }

 private:
  void _follow(const ReviewSettings& settings);
  QWidget* _buildCustomIntervals(bool compact);
  QCoro::Task<> _showReviewIntensityPicker();
  QCoro::Task<> _showPickerAsync();

  std::shared_ptr<ReviewController> _controller;
  SettingsTile* _intensity;
  QWidget* _customIntervals;
  QWidget* _customDivider;
  SettingsSwitchTile* _repeatHard;
  SettingsTile* _displayMode;
  std::array<CustomReviewIntervalRow*, 3> _rows{};
};
