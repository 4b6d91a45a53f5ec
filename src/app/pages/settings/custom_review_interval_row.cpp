/*
 * Edits one difficulty's review interval as a whole number and a unit, and reports it in minutes.
 * Pressing Enter, leaving the field and picking another unit all end in _save, which either passes
 * the value to onChange or warns and puts the stored value back. _save doesn't touch
 * _storedMinutes; that changes only when the owner calls setStoredMinutes.
 */
#include "pages/settings/custom_review_interval_row.h"

#include "pages/settings/settings_label.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_text_sizes.h"
#include "widgets/messager.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Both arrays are indexed by Unit, and the box is filled in the same order, so the enum, the
// factors and the labels must stay in step.
constexpr qint64 kMinutesPerUnit[] = {1, 60, 1440};
constexpr const char* kUnitLabels[] = {"分钟", "小时", "天"};

qint64 minutesOf(CustomReviewIntervalRow::Unit unit) { return kMinutesPerUnit[int(unit)]; }

QString difficultyName(ReviewDifficulty difficulty) {
  switch (difficulty) {
    case ReviewDifficulty::hard:
      return QStringLiteral("hard");
    case ReviewDifficulty::normal:
      return QStringLiteral("normal");
    case ReviewDifficulty::easy:
      break;
  }
  return QStringLiteral("easy");
}

}  // namespace

CustomReviewIntervalRow::CustomReviewIntervalRow(ReviewDifficulty difficulty, const QString& label, qint64 storedMinutes,
                                                 bool compact, Change onChange, QWidget* parent)
    : QWidget(parent),
      _difficulty(difficulty),
      _storedMinutes(storedMinutes),
      _onChange(std::move(onChange)),
      _controller(new QLineEdit),
      _unitBox(new QComboBox),
      _unit(unitFor(storedMinutes)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, compact ? 2 : 4, 0, compact ? 2 : 4);
  row->addWidget(new SettingsLabel(label, &SettingsPalette::inkColor, SettingsTextSizes::subtitle(compact)), 1);
  const QString key = QStringLiteral("custom_review_interval_") + difficultyName(difficulty);
  _controller->setObjectName(key + QStringLiteral("_input"));
  // Digits only, of any length: the value is checked when it is stored.
  _controller->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _controller));
  _controller->setInputMethodHints(Qt::ImhDigitsOnly);
  _controller->setFixedWidth(compact ? 72 : 88);
  _controller->setAlignment(Qt::AlignRight);
  connect(_controller, &QLineEdit::returnPressed, this, [this] { _save(); });
  _controller->installEventFilter(this);
  row->addWidget(_controller);
  _unitBox->setObjectName(key + QStringLiteral("_unit"));
  for (const char* unitLabel : kUnitLabels) _unitBox->addItem(QString::fromUtf8(unitLabel));
  connect(_unitBox, &QComboBox::activated, this, [this](int index) { _changeUnit(Unit(index)); });
  row->addWidget(_unitBox);
  _showStored();
}

// Picks the largest unit that divides evenly: 2880 is shown as 2 days, 120 as 2 hours and 90 as 90
// minutes. Zero counts as days.
CustomReviewIntervalRow::Unit CustomReviewIntervalRow::unitFor(qint64 minutes) {
  if (minutes % 1440 == 0) return Unit::day;
  if (minutes % 60 == 0) return Unit::hour;
  return Unit::minute;
}

// Rounding matters only when the selected unit doesn't divide the value: 90 minutes shown in hours
// gives 2.
QString CustomReviewIntervalRow::_displayValue(qint64 minutes) const {
  return QString::number(std::llround(double(minutes) / double(minutesOf(_unit))));
}

void CustomReviewIntervalRow::_showStored() {
  // Keeps the box silent while its index is set from code, so that isn't mistaken for a choice by
  // the user.
  const QSignalBlocker blocker(_unitBox);
  _unitBox->setCurrentIndex(int(_unit));
  _controller->setText(_displayValue(_storedMinutes));
}

void CustomReviewIntervalRow::setStoredMinutes(qint64 minutes) {
  if (minutes == _storedMinutes) return;
  _storedMinutes = minutes;
  // While the user is typing, the new value is only remembered, so neither the text nor the unit
  // changes under the cursor.
  if (_controller->hasFocus()) return;
  _unit = unitFor(minutes);
  _showStored();
}

void CustomReviewIntervalRow::_save() {
  bool read = false;
  // The validator lets an empty field through, and digits too long for 64 bits; both fail to parse
  // here and leave read false.
  const qint64 number = _controller->text().trimmed().toLongLong(&read);
  // The cap keeps the interval's microseconds far inside 64 bits.
  if (read && number > 0 && number <= maxMinutes / minutesOf(_unit)) {
    // Dividing the cap beforehand means this product can't overflow or exceed maxMinutes.
    _onChange(_difficulty, number * minutesOf(_unit));
    return;
  }
  Messager::warn(QStringLiteral("请输入有效的复习周期"));
  // Shows the stored value in the unit now selected, which may differ from the one unitFor would
  // pick.
  _showStored();
}

// The number is kept and reinterpreted, not converted: 2 hours switched to days is saved as 2880
// minutes.
void CustomReviewIntervalRow::_changeUnit(Unit unit) {
  if (unit == _unit) return;
  _unit = unit;
  _save();
}

// Saves on focus loss but passes the event on, so the field still handles it. If focus moves from
// the field to the unit box, the number is first saved in the old unit, and again once another is
// picked.
bool CustomReviewIntervalRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _controller && event->type() == QEvent::FocusOut) _save();
  return QWidget::eventFilter(watched, event);
}
