/*
 * Checks which panel, texts and buttons the update dialog shows for a given controller state. The
 * tests set the controller's fields directly, with no real check or download, and then read the
 * dialog's labels and buttons. Several tests go on changing fields after the dialog is open, so it
 * must follow them live. Whether the dialog should still be showing is asked of the controller,
 * which is where the effect of the Escape key appears.
 */
#include "pages/app_update/app_update_dialog.h"

#include "controllers/app_update_controller.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Panel = AppUpdateDialog::Panel;

// With no notes given, the dialog falls back to a standard line about fixes, which the launch
// prompt test looks for.
AppUpdateInfo update(bool forced, QStringList notes = {}) {
  AppUpdateInfo info;
  info.hasUpdate = true;
  info.isForceUpdate = forced;
  info.latestVersion = QStringLiteral("2.3.0");
  info.latestBuildNumber = 57;
  info.releaseNotes = std::move(notes);
  return info;
}

class AppUpdateDialogTest : public ::testing::Test {
 protected:
  AppUpdateDialog& open(int width = 1000, int height = 700) {
    window.resize(width, height);
    dialog = new AppUpdateDialog(controller, &window);
    dialog->setGeometry(window.rect());
    window.show();
    return *dialog;
  }
  // Hidden widgets are found too, so a text missing from this list is carried by no label or
  // button at all, not merely out of sight.
  QStringList texts() const {
    QStringList found;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) found << label->text();
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) found << button->text();
    return found;
  }
  void shoot(const QString& name) {
    for (const bool dark : {false, true}) {
      AppTheme::apply(window, dark);
      tk::test::saveShotsAtEachRatio(window, name + (dark ? "_dark" : "_light"));
    }
  }

  // Shared with the dialog and declared before the window, so the controller is still there when
  // the window destroys the dialog.
  std::shared_ptr<AppUpdateController> controller = std::make_shared<AppUpdateController>();
  QWidget window;
  AppUpdateDialog* dialog = nullptr;
};

TEST_F(AppUpdateDialogTest, ALaunchPromptOffersToIgnoreTheVersion) {
  controller->updateInfo.set(update(false));
  controller->autoPrompted.set(true);
  open();
  EXPECT_EQ(dialog->panel(), Panel::available);
  EXPECT_TRUE(texts().contains("不再提示该版本"));
  EXPECT_TRUE(texts().contains("• 修复已知问题，提升使用稳定性。"));
  EXPECT_TRUE(texts().contains("×"));
  shoot("update_available");
}

TEST_F(AppUpdateDialogTest, AForcedUpdateOffersNeitherCloseNorIgnore) {
  controller->updateInfo.set(update(true, {"复习页面打开更快", "修复导入大文件时的卡顿"}));
  // Set as in the launch prompt, so the missing ignore button is due to the forced flag alone.
  controller->autoPrompted.set(true);
  controller->errorText.set(QStringLiteral("安装包校验失败，请重新下载"));
  open(540, 700);
  EXPECT_FALSE(texts().contains("不再提示该版本"));
  EXPECT_FALSE(texts().contains("×"));
  EXPECT_TRUE(texts().contains("安装包校验失败，请重新下载"));
  // Escape must not dismiss a forced update, whereas it does close the latest version panel in a
  // later test.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(controller->shouldShowUpdateDialog());
  shoot("update_forced_compact");
}

TEST_F(AppUpdateDialogTest, TheDownloadPanelFollowsTheProgress) {
  controller->updateInfo.set(update(false));
  controller->isDownloading.set(true);
  open();
  EXPECT_EQ(dialog->panel(), Panel::downloading);
  controller->progress.set(0.5);
  // 1536 bytes are 1.5 KB and 3072 are 3.0 KB. The percentage comes from progress, which is set
  // separately.
  controller->receivedBytes.set(1536);
  controller->totalBytes.set(3072);
  controller->statusText.set(QStringLiteral("正在下载安装包... 1.5 KB / 3.0 KB"));
  EXPECT_TRUE(texts().contains("50%"));
  EXPECT_TRUE(texts().contains("1.5 KB / 3.0 KB"));
  // Without a known total there is nothing to divide by, so only the received amount is shown.
  controller->totalBytes.set(std::nullopt);
  EXPECT_TRUE(texts().contains("已下载 1.5 KB"));
  // The download panel has no buttons, so nothing here offers to close or cancel it.
  EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty());
  shoot("update_downloading");
}

TEST_F(AppUpdateDialogTest, ChecksErrorsAndTheLatestVersion) {
  controller->isChecking.set(true);
  controller->stepIndex.set(1);
  open();
  EXPECT_EQ(dialog->panel(), Panel::checking);
  shoot("update_checking");
  // The check has to end before the error is expected, as the checking panel stands for a run
  // still in progress.
  controller->isChecking.set(false);
  controller->errorText.set(QStringLiteral("检查更新失败，请稍后重试"));
  EXPECT_EQ(dialog->panel(), Panel::error);
  EXPECT_TRUE(texts().contains("重试"));
  shoot("update_error");
  controller->errorText.set({});
  // A default info reports no update. Together with manualChecked, and with the error cleared, it
  // leads to the latest version panel.
  controller->updateInfo.set(AppUpdateInfo());
  controller->manualChecked.set(true);
  EXPECT_EQ(dialog->panel(), Panel::latest);
  EXPECT_TRUE(texts().contains("已是最新版本"));
  shoot("update_latest");
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(controller->shouldShowUpdateDialog());
}

TEST_F(AppUpdateDialogTest, TheButtonsStackBelow560) {
  controller->updateInfo.set(update(false));
  controller->autoPrompted.set(true);
  const auto buttonsStacked = [this] {
    QPushButton* ignore = nullptr;
    QPushButton* upgrade = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == "不再提示该版本") ignore = button;
      if (button->text() == "立即升级") upgrade = button;
    }
    // Positions are mapped to the dialog because the buttons may sit in different parents. In one
    // row both tops are equal, which gives false; stacked, the ignore button is above.
    return ignore->mapTo(dialog, QPoint()).y() < upgrade->mapTo(dialog, QPoint()).y();
  };
  open(559, 700);
  // Lets the pending layout run, since positions read earlier could be out of date.
  QTest::qWait(20);
  EXPECT_TRUE(buttonsStacked());
  // One pixel more than the last stacked width. The dialog is resized by hand because no layout
  // ties it to the window.
  window.resize(560, 700);
  dialog->setGeometry(window.rect());
  QTest::qWait(20);
  EXPECT_FALSE(buttonsStacked());
}

}  // namespace
