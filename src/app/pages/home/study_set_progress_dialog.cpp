/*
 * Shows a long action's progress and lets the code doing the work drive it through a Handle. show
 * starts the dialog without awaiting it and returns the Handle; reports pass through onProgress to
 * setProgress, which updates the stage, bar and percentage together. Copies of a Handle share one
 * State, so closing any of them silences them all.
 */
#include "pages/home/study_set_progress_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "toolkit/async/detach.h"

// The stage in at most two lines: what does not fit ends in an ellipsis.
class StudySetProgressDialog::StageLabel : public QLabel {
 public:
  StageLabel() { setWordWrap(true); }

  // The full text is kept apart from the shown one, so that a wider label can bring back words cut
  // off earlier.
  void setStage(const QString& stage) {
    _stage = stage;
    showStage();
  }
  const QString& stage() const { return _stage; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    showStage();
  }

 private:
  void showStage() {
    const QFontMetrics metrics(font());
    setMaximumHeight(2 * metrics.lineSpacing() + 2);
    // Two line widths less one average character, which leaves some slack for where the text
    // wraps: 360 wide with 7 per character gives 713.
    const int room = 2 * std::max(1, width()) - metrics.averageCharWidth();
    const QString shown = metrics.elidedText(_stage, Qt::ElideRight, room);
    // setText asks for a new layout, which can resize the label and lead back here; skipping an
    // unchanged text ends that round.
    if (text() != shown) setText(shown);
  }

  QString _stage;
};

StudySetProgressDialog::StudySetProgressDialog(const QString& title, int contentWidth, QString initialStage)
    : HomeDialog(title, false, contentWidth + 48),
      _stageLabel(new StageLabel),
      _bar(new QProgressBar),
      _percent(new QLabel) {
  _bar->setTextVisible(false);
  _bar->setFixedHeight(8);
  // Needs _bar to exist already, since the override styles it.
  restyle();
  _percent->setAlignment(Qt::AlignRight);
  body()->addWidget(_stageLabel);
  body()->addWidget(_bar);
  body()->addWidget(_percent);
  // A fraction of 0 starts the bar in its moving state, beside "0%".
  setProgress(0, initialStage);
}

QString StudySetProgressDialog::percentText(double fraction) {
  // For example, 0.256 gives "26%" and 1.2 gives "100%".
  return QString::number(std::lround(std::clamp(fraction, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

void StudySetProgressDialog::setProgress(double fraction, const QString& stage) {
  _stageLabel->setStage(stage);
  // The range decides the mode: 0.256 sets 256 of 1000, while 0 sets the empty range that Qt draws
  // as a busy bar, even after earlier positive reports.
  if (fraction > 0) {
    _bar->setRange(0, 1000);
    _bar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
  } else {
    _bar->setRange(0, 0);
  }
  _percent->setText(percentText(fraction));
}

void StudySetProgressDialog::setHeader(char32_t glyph, const QString& subtitle) {
  auto* icon = new QLabel;
  icon->setPixmap(HomeIcon::icon(glyph, 28, QColor::fromRgba(HomeDesign::homeAccent)).pixmap(28, 28));
  setTitleIcon(icon);
  auto* line = new QLabel(subtitle);
  line->setWordWrap(true);
  body()->insertWidget(0, line);
}

QPushButton* StudySetProgressDialog::addCancelAction(const QString& label, const QString& cancellingStage,
                                                     std::function<void()> onCancel) {
  auto* button = HomeDesign::outlineButton(label);
  // Disabling the button first keeps onCancel from running twice. The press does not close the
  // dialog; that is left to the Handle, once the work has ended.
  return addAction(button, [this, button, cancellingStage, onCancel = std::move(onCancel)] {
    button->setEnabled(false);
    _stageLabel->setStage(cancellingStage);
    onCancel();
  });
}

QString StudySetProgressDialog::stageText() const { return _stageLabel->stage(); }

QString StudySetProgressDialog::shownPercent() const { return _percent->text(); }

bool StudySetProgressDialog::isIndeterminate() const { return _bar->maximum() == 0; }

void StudySetProgressDialog::restyle() {
  HomeDialog::restyle();
  const QString sheet = HomeDesign::progressBarStyleSheet(*this);
  // Setting a style sheet makes Qt style the widget again, so an unchanged one is skipped.
  if (_bar->styleSheet() != sheet) _bar->setStyleSheet(sheet);
}

// closed stops reports from the moment of closing, while the QPointer turns null if the dialog is
// destroyed by other means.
struct StudySetProgressDialog::Handle::State {
  bool closed = false;
  QPointer<StudySetProgressDialog> dialog;
};

StudySetProgressDialog::Handle::Handle(StudySetProgressDialog* dialog) : _state(std::make_shared<State>()) {
  _state->dialog = dialog;
}

void StudySetProgressDialog::Handle::onProgress(double fraction, QString stage) const {
  if (_state->closed || !_state->dialog) return;
  _state->dialog->setProgress(std::clamp(fraction, 0.0, 1.0), stage);
}

void StudySetProgressDialog::Handle::close() const {
  if (_state->closed) return;
  // Set before the dialog is closed, so that a call arriving during the closing finds nothing left
  // to do.
  _state->closed = true;
  if (_state->dialog) _state->dialog->close(std::nullopt);
}

std::function<void(double, QString)> StudySetProgressDialog::Handle::progressCallback() const {
  // The callback owns a copy of the Handle, so it may outlive this one; it keeps the State alive
  // but not the dialog.
  return [handle = *this](double fraction, QString stage) { handle.onProgress(fraction, std::move(stage)); };
}

StudySetProgressDialog::Handle StudySetProgressDialog::show(StudySetProgressDialog* dialog) {
  tk::detach(dialog->showAsync(), QStringLiteral("a study-set progress dialog"));
  return Handle(dialog);
}

StudySetProgressDialog::Handle StudySetProgressDialog::show(const QString& title) {
  return show(new StudySetProgressDialog(title, 360, QStringLiteral("准备开始")));
}
