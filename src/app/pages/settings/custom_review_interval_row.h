#pragma once

#include "database/models/review_difficulty.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;

// One custom review interval: the number and its unit (minutes, hours or
// days). The number is stored when it is submitted, when the field loses
// focus and when the unit changes (the number is then taken in the new
// unit). Anything but a whole number from 1 up to 3650 days is refused with
// a warning and the stored interval shown again.
class CustomReviewIntervalRow : public QWidget {
 public:
  enum class Unit { minute, hour, day };
  static constexpr qint64 maxMinutes = 3650LL * 1440;

  using Change = std::function<void(ReviewDifficulty difficulty, qint64 minutes)>;

  CustomReviewIntervalRow(ReviewDifficulty difficulty, const QString& label, qint64 storedMinutes, bool compact,
                          Change onChange, QWidget* parent = nullptr);

  // The stored interval changed elsewhere: shown again unless the field is
  // being edited.
  void setStoredMinutes(qint64 minutes);
  void _save();
  void _changeUnit(Unit unit);
  // The minutes in the unit, rounded.
  QString _displayValue(qint64 minutes) const;
  static Unit unitFor(qint64 minutes);

  QLineEdit* field() const { return _controller; }
  QComboBox* unitBox() const { return _unitBox; }
  Unit unit() const { return _unit; }

 protected:
  // The field's loss of focus stores it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _showStored();

  ReviewDifficulty _difficulty;
  qint64 _storedMinutes;
  Change _onChange;
  QLineEdit* _controller;
  QComboBox* _unitBox;
  Unit _unit;
};
