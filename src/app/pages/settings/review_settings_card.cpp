/*
 * Builds the rows for the review settings and keeps them in step with the controller. Data runs in
 * a circle: a row or picker sends a change to the controller, its settings value changes, and
 * _follow writes the new settings into all rows. The constructor must create every row before the
 * first _follow call, which uses them without null checks. The two pickers are coroutines that
 * wait for a sheet and then start the save as a detached task.
 */
#include "pages/settings/review_settings_card.h"

#include "controllers/review_controller.h"
#include "pages/settings/custom_review_interval_row.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_sheet.h"
#include "pages/settings/settings_surface_card.h"
#include "pages/settings/settings_switch_tile.h"
#include "pages/settings/settings_text_sizes.h"
#include "pages/settings/settings_tile.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"

#include <QVBoxLayout>

namespace {

struct IntensityText {
  ReviewIntensity intensity;
  const char* name;
  const char* description;
};

// textOf uses the enum's value as the index, so the entries must stay in the order of
// ReviewIntensity and cover all its values. The intensity picker lists them in this order too.
constexpr IntensityText kIntensities[] = {
    {ReviewIntensity::standard, "标准", "使用记忆曲线原始间隔"},
    {ReviewIntensity::enhanced, "加强", "更早复习，间隔约为标准的 70%"},
    {ReviewIntensity::highFrequency, "高频", "最密集复习，间隔约为标准的 45%"},
    {ReviewIntensity::custom, "自定义", "按较难/一般/容易分别使用自定义周期"},
};

const IntensityText& textOf(ReviewIntensity intensity) { return kIntensities[int(intensity)]; }

QString displayModeText(ReviewQuestionDisplayMode mode) {
  return mode == ReviewQuestionDisplayMode::firstItem ? QStringLiteral("问题面只显示卡片第一项")
                                                      : QStringLiteral("问题面显示卡片所有项");
}

// Part of a minute is dropped by the cast: 90 seconds count as 1 minute.
qint64 minutesOf(const CustomReviewIntervals& intervals, ReviewDifficulty difficulty) {
  return std::chrono::duration_cast<std::chrono::minutes>(intervals.durationForDifficulty(difficulty)).count();
}

}  // namespace

ReviewSettingsCard::ReviewSettingsCard(std::shared_ptr<ReviewController> controller, bool compact, QWidget* parent)
    : QWidget(parent), _controller(std::move(controller)) {
  setObjectName(QStringLiteral("reviewSettingsCard"));
  // The parameter was moved from in the initializer list and is empty by now, so the member is
  // used.
  const ReviewSettings& settings = _controller->settings.value();
  _intensity = new SettingsTile(QStringLiteral("复习强度"), QString(), compact, [this] {
    tk::detach(_showReviewIntensityPicker(), QStringLiteral("the review intensity picker"));
  });
  _intensity->setObjectName(QStringLiteral("reviewIntensityTile"));
  _customIntervals = _buildCustomIntervals(compact);
  _customDivider = new SettingsDivider;
  // The callback holds its own shared pointer to the controller, so it does not depend on the
  // card's members.
  _repeatHard = new SettingsSwitchTile(QStringLiteral("重复难题"),
                                       QStringLiteral("复习中标记为难题的卡片会在本轮末尾立即再次出现，默认开启"), compact,
                                       settings.repeatHardQuestions, [controller = _controller](bool value) {
                                         tk::detach(controller->setRepeatHardQuestionsAsync(value),
                                                    QStringLiteral("the repeat of hard questions"));
                                       });
  _displayMode = new SettingsTile(QStringLiteral("复习卡片设置"), QString(), compact,
                                  [this] { tk::detach(_showPickerAsync(), QStringLiteral("the question display picker")); });
  _displayMode->setObjectName(QStringLiteral("reviewDisplayModeTile"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_intensity);
  column->addWidget(new SettingsDivider);
  column->addWidget(_customIntervals);
  column->addWidget(_customDivider);
  column->addWidget(_repeatHard);
  column->addWidget(new SettingsDivider);
  column->addWidget(_displayMode);
  // Fills in the subtitles and values left empty above and hides the custom intervals unless they
  // apply. It has to come after _buildCustomIntervals has filled _rows.
  _follow(settings);
  tk::observe(this, _controller->settings, [this](const ReviewSettings& changed) { _follow(changed); });
}

// Creates one row per difficulty and records it in _rows, where _follow and intervalRow find it.
// The rows are built whatever the intensity is; _follow only shows or hides the tile around them,
// so their values stay current while hidden.
QWidget* ReviewSettingsCard::_buildCustomIntervals(bool compact) {
  auto* tile = new QWidget;
  tile->setObjectName(QStringLiteral("customReviewIntervalsTile"));
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(compact ? 14 : 18, compact ? 10 : 13, compact ? 14 : 18, compact ? 10 : 13);
  column->setSpacing(4);
  column->addWidget(new SettingsLabel(QStringLiteral("自定义复习周期"), &SettingsPalette::inkColor,
                                      SettingsTextSizes::title(compact), QFont::DemiBold));
  auto* description = new SettingsLabel(QStringLiteral("提交复习结果后，按对应难度直接设置下一次复习时间"),
                                        &SettingsPalette::mutedColor, SettingsTextSizes::subtitle(compact));
  description->setWordWrap(true);
  column->addWidget(description);
  const CustomReviewIntervals& intervals = _controller->settings.value().customReviewIntervals;
  const std::pair<ReviewDifficulty, const char*> rows[] = {
      {ReviewDifficulty::hard, "较难"}, {ReviewDifficulty::normal, "一般"}, {ReviewDifficulty::easy, "容易"}};
  for (const auto& [difficulty, label] : rows) {
    auto* row = new CustomReviewIntervalRow(
        difficulty, QString::fromUtf8(label), minutesOf(intervals, difficulty), compact,
        [controller = _controller](ReviewDifficulty changed, qint64 minutes) {
          tk::detach(controller->setCustomReviewIntervalAsync(changed, std::chrono::minutes(minutes)),
                     QStringLiteral("a custom review interval"));
        });
    // The slot comes from the difficulty's value and not from the position in the list above, so
    // the order on screen can change without breaking the lookup.
    _rows[int(difficulty)] = row;
    column->addWidget(row);
  }
  return tile;
}

// Runs once from the constructor and again for changes of the settings, and rewrites every row
// rather than finding out what changed.
void ReviewSettingsCard::_follow(const ReviewSettings& settings) {
  const IntensityText& intensity = textOf(settings.reviewIntensity);
  _intensity->setSubtitle(QString::fromUtf8(intensity.description));
  _intensity->setValue(QString::fromUtf8(intensity.name));
  const bool custom = settings.reviewIntensity == ReviewIntensity::custom;
  _customIntervals->setVisible(custom);
  // The divider goes with the tile; left visible, it would sit directly beside the one above it.
  _customDivider->setVisible(custom);
  // Goes through the difficulties by number, so each value from 0 up to the count needs a row in
  // _rows.
  for (int difficulty = 0; difficulty < kReviewDifficultyCount; ++difficulty) {
    _rows[difficulty]->setStoredMinutes(minutesOf(settings.customReviewIntervals, ReviewDifficulty(difficulty)));
  }
  _repeatHard->setValue(settings.repeatHardQuestions);
  _displayMode->setSubtitle(displayModeText(settings.questionDisplayMode));
}

QCoro::Task<> ReviewSettingsCard::_showReviewIntensityPicker() {
  // The card may be destroyed while the sheet is open. The local copy keeps the controller alive,
  // and nothing after the wait touches the card.
  const auto controller = _controller;
  const ReviewIntensity current = controller->settings.value().reviewIntensity;
  std::vector<SettingsSheetOption> options;
  for (const IntensityText& option : kIntensities) {
    options.push_back({toString(option.intensity), QString::fromUtf8(option.name), QString::fromUtf8(option.description),
                       option.intensity == current});
  }
  const std::optional<QString> key = co_await showSettingsSheetAsync(QStringLiteral("复习强度"), std::move(options));
  // A sheet closed without a choice and a key that names no intensity both end up as nullopt, and
  // nothing is stored.
  const std::optional<ReviewIntensity> chosen = key ? reviewIntensityFromName(*key) : std::nullopt;
  // Choosing the intensity that was set when the sheet opened starts no save.
  if (chosen && *chosen != current) {
    tk::detach(controller->setReviewIntensityAsync(*chosen), QStringLiteral("the review intensity"));
  }
}

// Works like the intensity picker, with a local copy of the controller for the time after the
// wait.
QCoro::Task<> ReviewSettingsCard::_showPickerAsync() {
  const auto controller = _controller;
  const ReviewQuestionDisplayMode current = controller->settings.value().questionDisplayMode;
  std::vector<SettingsSheetOption> options;
  for (const ReviewQuestionDisplayMode mode : {ReviewQuestionDisplayMode::firstItem, ReviewQuestionDisplayMode::allItems}) {
    // The displayed text doubles as the option's key, so the two modes must have different texts.
    options.push_back({displayModeText(mode), displayModeText(mode), QString(), mode == current});
  }
  const std::optional<QString> key = co_await showSettingsSheetAsync(QStringLiteral("复习卡片设置"), std::move(options));
  if (!key) co_return;
  // The key is compared with the text of firstItem, and any other key counts as allItems.
  const ReviewQuestionDisplayMode chosen = *key == displayModeText(ReviewQuestionDisplayMode::firstItem)
                                               ? ReviewQuestionDisplayMode::firstItem
                                               : ReviewQuestionDisplayMode::allItems;
  if (chosen != current) {
    tk::detach(controller->setQuestionDisplayModeAsync(chosen), QStringLiteral("the question display mode"));
  }
}
