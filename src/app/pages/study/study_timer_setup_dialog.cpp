/*
 * Lets the user choose between a countdown and a stopwatch and gives the choice back as an
 * optional configuration. The mode and the three wheels are the dialog's state; a change to either
 * ends in _refresh, which brings the segments, the shown page and the add button into line with
 * them. Adding stores the configuration and accepts, while cancelling leaves it empty. The
 * coroutine at the end opens the dialog with the controller's values and waits for that answer.
 */
#include "pages/study/study_timer_setup_dialog.h"

#include "utils/dialog_answer.h"
#include "pages/study/study_timer_wheel_picker.h"
#include "pages/widgets/fading_picture.h"
#include "theme/app_theme.h"
#include "utils/eased_value.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The button paints no background, so the track, which is its parent and is painted first, shows
// through. The text colour is read from the parent's palette once, when the button is made.
QPushButton* segment(QWidget* parent, const QString& name, const QString& label) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(name);
  button->setCheckable(true);
  button->setFixedHeight(30);
  // The track beneath paints the raised segment.
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                                       "QPushButton:checked { font-weight: 600; }")
                            .arg(parent->palette().color(QPalette::WindowText).name()));
  return button;
}

// The mode selector's track: the chosen segment stands raised on the
// dialog's surface, on a pill that slides from one segment to the other.
class ModeTrack : public QWidget {
 public:
  ModeTrack(QWidget* parent, double chosen)
      : QWidget(parent),
        _chosen(new EasedValue(this, StudyTimerSetupDialog::modeChangeMillis, chosen, [this] { update(); })) {}

  EasedValue& chosen() const { return *_chosen; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    // The pill keeps 2 pixels from the track's edges. In a track 280 wide, half is 138, so the
    // pill starts at 2 for position 0 and at 140 for position 1, where it ends at 278.
    const double half = (width() - 4) / 2.0;
    const QRectF pill(2 + half * _chosen->value(), 2, half, height() - 4);
    // A faint copy one pixel lower serves as the shadow, so it has to be drawn before the pill.
    painter.setBrush(QColor(0, 0, 0, 22));
    painter.drawRoundedRect(pill.translated(0, 1), 8, 8);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(pill, 8, 8);
  }

 private:
  EasedValue* _chosen;
};

// The positions follow the order in which the constructor adds the segments to the row, countdown
// first.
double trackPosition(StudyTimerMode mode) { return mode == StudyTimerMode::countdown ? 0 : 1; }

// The pale accent of the stopwatch box, on light and dark surfaces alike.
QString accentTint(const QPalette& palette) {
  QColor tint = palette.color(QPalette::Highlight);
  tint.setAlpha(AppTheme::isDark(palette) ? 46 : 22);
  // The form with alpha is needed: the plain name() would drop it and give the full accent colour.
  return tint.name(QColor::HexArgb);
}

}  // namespace

// The theme is applied before the style sheets are built, because they take the palette's colours
// as fixed text and do not follow a later change.
StudyTimerSetupDialog::StudyTimerSetupDialog(QWidget* parent, StudyTimerMode mode, std::chrono::milliseconds duration)
    : QDialog(parent), _mode(mode) {
  setObjectName(QStringLiteral("study_timer_setup_window"));
  // A window of its own: the shell's theme does not reach it by itself.
  if (parent) AppTheme::apply(*this, AppTheme::isDarkAt(*parent));
  setWindowTitle(QStringLiteral("计时器"));
  setFixedSize(300, 260);
  // A duration of zero or less starts the wheels at 30 minutes.
  const qint64 initial = duration.count() > 0 ? duration.count() / 1000 : 30 * 60;
  // 215999 seconds is 59:59:59, the most the wheels can show, so the hours below stay within 59.
  // For example, 5025 seconds gives 1 hour, 23 minutes and 45 seconds.
  const qint64 t = std::clamp<qint64>(initial, 0, 215999);
  auto* layout = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("study_timer_cancel"));
  _add = new QPushButton(QStringLiteral("添加"), this);
  _add->setObjectName(QStringLiteral("study_timer_add"));
  auto* title = new QLabel(QStringLiteral("计时器"), this);
  title->setObjectName(QStringLiteral("study_timer_title"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; color: %1;")
                           .arg(palette().color(QPalette::WindowText).name()));
  header->addWidget(cancel);
  header->addWidget(title, 1);
  header->addWidget(_add);
  layout->addLayout(header);
  auto* modes = new ModeTrack(this, trackPosition(mode));
  modes->setObjectName(QStringLiteral("study_timer_modes"));
  _chosenMode = &modes->chosen();
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->setContentsMargins(2, 2, 2, 2);
  _countdownButton = segment(modes, QStringLiteral("study_timer_mode_countdown"), QStringLiteral("倒计时"));
  _stopwatchButton = segment(modes, QStringLiteral("study_timer_mode_stopwatch"), QStringLiteral("正计时"));
  modeRow->addWidget(_countdownButton);
  modeRow->addWidget(_stopwatchButton);
  layout->addWidget(modes);
  _content = new QStackedWidget(this);
  auto* countdown = new QWidget(_content);
  countdown->setObjectName(QStringLiteral("countdown_picker"));
  auto* wheels = new QHBoxLayout(countdown);
  // _refresh reads all three wheels and the add button. That is sound while they are still being
  // made, because a picker does not call its callback from its constructor.
  const auto wheel = [this, countdown](const QString& name, const QString& unit, int value) {
    auto* picker = new StudyTimerWheelPicker(unit, value, [this](int) { _refresh(); }, countdown);
    picker->setObjectName(name);
    return picker;
  };
  wheels->setContentsMargins(0, 0, 0, 0);
  _hours = wheel(QStringLiteral("study_timer_hours"), QStringLiteral("小时"), int(t / 3600));
  _minutes = wheel(QStringLiteral("study_timer_minutes"), QStringLiteral("分钟"), int((t / 60) % 60));
  _seconds = wheel(QStringLiteral("study_timer_seconds"), QStringLiteral("秒"), int(t % 60));
  wheels->addWidget(_hours);
  wheels->addWidget(_minutes);
  wheels->addWidget(_seconds);
  auto* stopwatch = new QLabel(QStringLiteral("0 小时    0 分钟    0 秒"), _content);
  stopwatch->setObjectName(QStringLiteral("stopwatch_value"));
  stopwatch->setAlignment(Qt::AlignCenter);
  stopwatch->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; min-height: 44px;")
                               .arg(accentTint(palette()), palette().color(QPalette::WindowText).name()));
  // The order counts: _refresh picks the countdown as index 0 and the stopwatch as index 1.
  _content->addWidget(countdown);
  _content->addWidget(stopwatch);
  layout->addWidget(_content, 1);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_add, &QPushButton::clicked, this, [this] {
    if (!_canSubmit()) return;
    // Stored before accept(), so the answer is in place when the dialog finishes. A stopwatch
    // carries a zero duration, whatever the wheels say.
    _configuration = StudyTimerConfiguration{
        _mode, _mode == StudyTimerMode::countdown ? _duration() : std::chrono::milliseconds(0)};
    accept();
  });
  connect(_countdownButton, &QPushButton::clicked, this, [this] { setMode(StudyTimerMode::countdown); });
  connect(_stopwatchButton, &QPushButton::clicked, this, [this] { setMode(StudyTimerMode::stopwatch); });
  _refresh();
}

std::chrono::milliseconds StudyTimerSetupDialog::_duration() const {
  return std::chrono::hours(_hours->value()) + std::chrono::minutes(_minutes->value()) +
         std::chrono::seconds(_seconds->value());
}

// A stopwatch needs no time, a countdown at least one second. This decides both whether the add
// button is enabled and whether its click is taken.
bool StudyTimerSetupDialog::_canSubmit() const {
  return _mode == StudyTimerMode::stopwatch || _duration() > std::chrono::milliseconds(0);
}

// The fade must start before _refresh, while _content still shows the old page. _refresh also runs
// when the mode stays the same: a click on the checked segment has just unchecked it, and this
// checks it again.
void StudyTimerSetupDialog::setMode(StudyTimerMode mode) {
  if (mode != _mode) {
    // The old content fades out over the new while the raised segment moves.
    FadingPicture::fadeOut(*_content, modeChangeMillis);
    _chosenMode->easeTo(trackPosition(mode));
  }
  _mode = mode;
  _refresh();
}

double StudyTimerSetupDialog::chosenModePosition() const { return _chosenMode->value(); }

// Safe to call from the click handlers, since setChecked does not emit clicked and so does not
// lead back to setMode.
void StudyTimerSetupDialog::_refresh() {
  const bool countdown = _mode == StudyTimerMode::countdown;
  _countdownButton->setChecked(countdown);
  _stopwatchButton->setChecked(!countdown);
  _content->setCurrentIndex(countdown ? 0 : 1);
  _add->setEnabled(_canSubmit());
}

// The controller is read only while the dialog is being built, before the wait begins.
QCoro::Task<std::optional<StudyTimerConfiguration>> StudyTimerSetupDialog::showStudyTimerSetupDialog(
    QWidget* parent, const StudyTimerController& controller) {
  co_return co_await awaitDialogAnswerAsync(
      new StudyTimerSetupDialog(parent, controller.mode.value(), controller.configuredDuration.value()),
      &StudyTimerSetupDialog::configuration);
}
