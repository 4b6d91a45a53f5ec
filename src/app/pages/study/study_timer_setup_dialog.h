#pragma once

#include "controllers/study_timer_controller.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class EasedValue;
class QPushButton;
class StudyTimerWheelPicker;
class QStackedWidget;

// Sets the study timer up: a countdown with hours, minutes and seconds, or
// a stopwatch. A press outside does not close it. Changing the mode slides
// the raised segment over and cross-fades the content.
class StudyTimerSetupDialog : public QDialog {
 public:
  static constexpr int modeChangeMillis = 160;

  StudyTimerSetupDialog(QWidget* parent, StudyTimerMode mode, std::chrono::milliseconds duration);

  // Starts from the controller's last configuration; none after "取消". The
  // dialog deletes itself once closed.
  static QCoro::Task<std::optional<StudyTimerConfiguration>> showStudyTimerSetupDialog(
      QWidget* parent, const StudyTimerController& controller);

  std::chrono::milliseconds _duration() const;
  bool _canSubmit() const;
  void setMode(StudyTimerMode mode);
  // Where the raised segment stands: 0 under the countdown, 1 under the
  // stopwatch, in between while it moves.
  double chosenModePosition() const;
  std::optional<StudyTimerConfiguration> configuration() const { return _configuration; }

 private:
  void _refresh();

  StudyTimerMode _mode;
  StudyTimerWheelPicker* _hours;
  StudyTimerWheelPicker* _minutes;
  StudyTimerWheelPicker* _seconds;
  QPushButton* _add;
  QPushButton* _countdownButton;
  QPushButton* _stopwatchButton;
  QStackedWidget* _content;
  EasedValue* _chosenMode;
  std::optional<StudyTimerConfiguration> _configuration;
};
