/*
 * Fills a card frame with the widgets for one update state, with private helpers for recurring
 * pieces such as titles, button rows and filled or plain buttons. The controller and the compact
 * flag are fixed at construction and shared by the builders.
 */
#pragma once

#include "api/models/app_update_info.h"

#include <QString>

class AppUpdateController;
class QBoxLayout;
class QFrame;
class QLabel;
class QProgressBar;
class QWidget;

// The contents of the update dialog's panels, one builder per state; the
// buttons call the controller's operations.
class AppUpdatePanels {
 public:
  // Handed back by buildDownloading so that its caller can reach the widgets that show the
  // progress.
  struct DownloadLines {
    QProgressBar* bar;
    QLabel* percent;
    QLabel* status;
    QLabel* bytes;
  };

  AppUpdatePanels(AppUpdateController& controller, bool compact) : _controller(controller), _compact(compact) {}

  void buildChecking(QFrame& card);
  DownloadLines buildDownloading(QFrame& card);
  void buildAvailable(QFrame& card, const AppUpdateInfo& info);
  void buildError(QFrame& card);
  void buildLatest(QFrame& card);

  static QString byteLine(const AppUpdateController& controller);

 private:
  QBoxLayout* column(QWidget& owner, int margin = 24);
  QLabel* title(const QString& text);
  QWidget* buttonRow(std::vector<QWidget*> buttons);
  QWidget* filledButton(const QString& label, std::function<void()> action, int width = 0);
  QWidget* plainButton(const QString& label, std::function<void()> action, int width = 0);
  QWidget* versionCard(const QString& heading, const QString& version, qint64 build, bool highlighted);
  QWidget* releaseNotes(const AppUpdateInfo& info);
  QWidget* hintBox(const AppUpdateInfo& info);
  QWidget* stepBar(int step);

  // Held by reference, so the controller must outlive this object.
  AppUpdateController& _controller;
  bool _compact;
};
