#pragma once

#include "controllers/study_timer_controller.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QPushButton;
class StudyTimerWheelPicker;
class QStackedWidget;

// Sets the study timer up: a countdown with hours, minutes and seconds, or
// a stopwatch. A press outside does not close it.
class StudyTimerSetupDialog : public QDialog {
 public:
  StudyTimerSetupDialog(QWidget* parent, StudyTimerMode mode, std::chrono::milliseconds duration);

  // Starts from the controller's last configuration; none after "取消". The
  // dialog deletes itself once closed.
  static QCoro::Task<std::optional<StudyTimerConfiguration>> showStudyTimerSetupDialog(
      QWidget* parent, const StudyTimerController& controller);

  std::chrono::milliseconds _duration() const;
  bool _canSubmit() const;
  void setMode(StudyTimerMode mode);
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
  std::optional<StudyTimerConfiguration> _configuration;
};
