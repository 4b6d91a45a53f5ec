#pragma once

#include <functional>
#include <memory>

#include "pages/home/home_dialog.h"

class QProgressBar;

// The progress of a long study-set action (export, cloud backup, backup
// import): the stage text in at most two lines, a rounded bar and the
// percentage. Until the first report above 0 the bar only moves. Only the
// action closes it: neither a tap outside nor the back action does.
class StudySetProgressDialog : public HomeDialog {
 public:
  // The handle of a shown dialog: reports go to it until it is closed, and
  // closing it again does nothing. Copies share one dialog.
  class Handle {
   public:
    explicit Handle(StudySetProgressDialog* dialog);
    void onProgress(double fraction, QString stage) const;
    void close() const;
    std::function<void(double, QString)> progressCallback() const;
    // Awaits work and closes the dialog however it ends.
    template <typename T>
    QCoro::Task<T> closingAfterAsync(QCoro::Task<T> work) const {
      const Handle self = *this;
      try {
        T result = co_await std::move(work);
        self.close();
        co_return result;
      } catch (...) {
        self.close();
        throw;
      }
    }

   private:
    struct State;
    std::shared_ptr<State> _state;
  };
  // Shows a new dialog without waiting for it.
  static Handle show(StudySetProgressDialog* dialog);
  // Shows a plain one titled title, which reads "准备开始" until the first
  // report.
  static Handle show(const QString& title);

  StudySetProgressDialog(const QString& title, int contentWidth, QString initialStage);

  void setProgress(double fraction, const QString& stage);
  // The fraction × 100, rounded and kept within 0..100, then "%".
  static QString percentText(double fraction);

  // An icon before the title and a line under it.
  void setHeader(char32_t glyph, const QString& subtitle);
  // A cancel button that is pressed once: then it is disabled and the stage
  // reads cancellingStage until the next report.
  QPushButton* addCancelAction(const QString& label, const QString& cancellingStage, std::function<void()> onCancel);

  QString stageText() const;
  QString shownPercent() const;
  bool isIndeterminate() const;

 protected:
  // The track is the theme's border colour, so that it stays quiet in dark.
  void restyle() override;

 private:
  class StageLabel;

  StageLabel* _stageLabel;
  QProgressBar* _bar;
  QLabel* _percent;
};
