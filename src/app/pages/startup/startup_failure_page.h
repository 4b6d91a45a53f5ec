#pragma once

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QStackedLayout;
class StartupDiagnosticsService;

// The whole screen after a failed start: what failed, an upload of the
// report and the retry, which clears the failure and asks for a restart.
class StartupFailurePage : public QWidget {
 public:
  static constexpr int messageBarMs = 4000;

  explicit StartupFailurePage(StartupDiagnosticsService& service, QWidget* parent = nullptr);

  void showMessage(const QString& text);

 private:
  QWidget* buildFailureContent();
  QCoro::Task<> uploadAsync();
  QCoro::Task<> retryAsync();

  StartupDiagnosticsService& _service;
  QStackedLayout* _pages;
  QLabel* _messageBar;
  static const bool _installed;
};
