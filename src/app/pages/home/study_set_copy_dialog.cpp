/*
 * Shows how far a copy has come as a status line, a bar and a percentage, all fed through
 * setProgress(), and passes presses of the cancel button to the given callback.
 */
#include "pages/home/study_set_copy_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

#include "pages/home/home_design.h"

StudySetCopyDialog::StudySetCopyDialog(std::function<void()> onCancel, QWidget* parent)
    : HomeDialog(QStringLiteral("复制学习集"), false, 440, parent),
      _status(new QLabel),
      _bar(new QProgressBar),
      _percent(new QLabel) {
  _bar->setRange(0, 1000);
  _bar->setTextVisible(false);
  _bar->setFixedHeight(8);
  // The base constructor cannot reach this override, so it is called here, once _bar exists.
  restyle();
  _percent->setAlignment(Qt::AlignRight);
  body()->addWidget(_status);
  body()->addWidget(_bar);
  body()->addWidget(_percent);
  _cancel = addAction(HomeDesign::outlineButton(QStringLiteral("取消复制")), std::move(onCancel));
  setProgress(0, QStringLiteral("正在准备复制"), false);
}

QString StudySetCopyDialog::percentText(double progress) {
  // Rounding down keeps "100%" from showing early: 0.999 gives 99%.
  return QString::number(int(std::floor(progress * 100))) + QLatin1Char('%');
}

void StudySetCopyDialog::setProgress(double progress, const QString& message, bool cancelling) {
  _status->setText(cancelling ? QStringLiteral("正在取消，清理未完成的副本…") : message);
  _bar->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
  _percent->setText(percentText(progress));
  _cancel->setText(cancelling ? QStringLiteral("正在取消…") : QStringLiteral("取消复制"));
  // While cancelling, the button is disabled so that the request cannot be sent twice from it.
  _cancel->setEnabled(!cancelling);
}

void StudySetCopyDialog::restyle() {
  HomeDialog::restyle();
  const QString sheet = HomeDesign::progressBarStyleSheet(*this);
  // Setting a style sheet makes Qt restyle the widget, so an unchanged one is skipped.
  if (_bar->styleSheet() != sheet) _bar->setStyleSheet(sheet);
}

QString StudySetCopyDialog::statusText() const { return _status->text(); }
