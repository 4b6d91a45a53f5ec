/*
 * Exercises the account tab by showing a MineView inside a navigator page and driving it through
 * its widgets and two of its private coroutines. The fixture supplies the sign-in, the server and
 * the notices that the tests read back. A test that needs a signed-in view calls signIn before
 * showTab, then acts and polls with eventually, because requests, dialogs and route changes finish
 * later in the event loop. The results are checked in three places: the visible widgets, the
 * account and session state, and the requests that reached the server.
 */
#include "pages/mine/mine_view.h"

#include "middlewares/local_storage.h"
#include "support/account_screen_fixture.h"
#include "support/screenshot.h"
#include "support/temporary_data_directory.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using tk::test::run;

class MineViewTest : public tk::test::AccountScreenFixture {
 protected:
  // The view becomes a child of the page that the navigator has just pushed, so that page owns it
  // and the tests never delete it. The push therefore has to come before setParent.
  MineView& showTab(int width = 900) {
    window->resize(width, 760);
    navigator->pushNamed("/ziriDuzuVove");
    view = new MineView;
    view->setParent(navigator->currentWidget());
    view->resize(width, 760);
    view->show();
    return *view;
  }
  // isVisibleTo asks whether a label would show if the tab itself were shown, so labels hidden
  // inside the tab are left out even though findChildren returns them.
  QStringList labels() const {
    QStringList texts;
    for (auto* label : view->findChildren<QLabel*>()) {
      if (label->isVisibleTo(view)) texts << label->text();
    }
    return texts;
  }
  // Compares the exact text and returns the first match, or null when no widget has it.
  template <typename T>
  T* visible(const QString& text) const {
    for (auto* widget : view->findChildren<T*>()) {
      if (widget->text() == text) return widget;
    }
    return nullptr;
  }
  // The dialogs come from detached coroutines and may not exist yet when this is called, so the
  // top-level widgets are searched until one with the exact title is visible. Null after the
  // timeout, which callers must assert on.
  static QDialog* openDialog(const QString& title) {
    QDialog* found = nullptr;
    tk::test::eventually(
        [&] {
          for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (dialog && dialog->isVisible() && dialog->windowTitle() == title) found = dialog;
          }
          return found != nullptr;
        },
        "the dialog");
    return found;
  }

  // The deletion preview counts the study sets in a database of its own.
  tk::test::TemporaryDataDirectory data;
  // Set by showTab and null until then; the navigator's page owns it.
  MineView* view = nullptr;
};

TEST_F(MineViewTest, SignedOutAsksToSignInAndTheButtonOpensTheLogin) {
  showTab();
  EXPECT_FALSE(view->showsSignedIn());
  EXPECT_TRUE(labels().contains("当前未登录"));
  for (const bool dark : {false, true}) {
    AppTheme::apply(*window, dark);
    tk::test::saveShotsAtEachRatio(*window, dark ? "mine_signed_out_dark" : "mine_signed_out_light");
  }
  QTest::mouseClick(visible<QPushButton>("去登录"), Qt::LeftButton);
  EXPECT_EQ(navigator->currentRouteName(), "/login");
}

TEST_F(MineViewTest, SignedInShowsTheProfileSectionsAndTheOfflineBanner) {
  signIn();
  showTab();
  ASSERT_TRUE(view->showsSignedIn());
  const QStringList shown = labels();
  for (const char* text : {"我的", "岚屿用户", "账户 ID：acc-1", "账号中心", "账户操作", "138****8000", "已设置，点击修改"}) {
    EXPECT_TRUE(shown.contains(text)) << text;
  }
  for (const bool dark : {false, true}) {
    AppTheme::apply(*window, dark);
    tk::test::saveShotsAtEachRatio(*window, dark ? "mine_signed_in_dark" : "mine_signed_in_light");
  }
  AppTheme::apply(*window, false);
  // With this listener in place a retry fails, so the click on the banner has to end in the
  // warning and leave the banner where it is.
  useListener("closed");
  auth->markOfflineMode();
  auto* banner = view->findChild<QPushButton*>("offlineBanner");
  ASSERT_NE(banner, nullptr);
  tk::test::saveShotsAtEachRatio(*window, "mine_offline_light");
  QTest::mouseClick(banner, Qt::LeftButton);
  ASSERT_TRUE(tk::test::eventually([&] { return noticeShown("仍无法连接服务器，请稍后重试"); }, "the warning"));
  // The server answers again, so the same click now removes the banner. It is looked up anew
  // instead of reusing the earlier pointer, which would dangle if the tab had rebuilt it.
  useListener("api");
  QTest::mouseClick(view->findChild<QPushButton*>("offlineBanner"), Qt::LeftButton);
  ASSERT_TRUE(tk::test::eventually([&] { return !view->findChild<QPushButton*>("offlineBanner"); }, "the banner leaving"));

  // Narrowing from 900 to 560 switches to the compact layout; the short wait lets the event loop
  // apply it before the labels are read.
  view->resize(560, 760);
  QTest::qWait(20);
  EXPECT_FALSE(labels().contains("我的")) << "a compact tab has no page title";
}

TEST_F(MineViewTest, ANicknameEditIsSavedTrimmedAndARefusalKeepsTheOldOne) {
  signIn();
  showTab();
  // Detached because the coroutine waits for the dialog: running it to its end here would block
  // before the test could type and press save.
  tk::detach(view->_editNicknameAsync());
  QDialog* dialog = openDialog("修改昵称");
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QLineEdit*>()->setText("  新昵称  ");
  for (auto* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == "保存") button->click();
  }
  ASSERT_TRUE(tk::test::eventually([&] { return noticeShown("昵称已更新"); }, "the notice"));
  EXPECT_EQ(account->profile.value()->nickname, "新昵称");
  // The raw body is compared as text, which shows that the spaces were cut before sending and that
  // the nickname is the sole field in the request.
  EXPECT_EQ(server().requestsTo("/app-api/v1/account/profile").back()["rawBody"], R"({"nickname":"新昵称"})");

  // An error answered by the server throws and leaves the profile alone, unlike an unreachable
  // server, where the update below returns true and the new name goes into the local snapshot.
  server().fault({{"match", {{"method", "PATCH"}, {"path", "/app-api/v1/account/profile"}}},
                  {"body", {{"code", 1200}, {"message", "昵称包含敏感词"}}}});
  EXPECT_THROW(run(account->updateNicknameAsync("坏名字")), ApiRequestException);
  EXPECT_EQ(account->profile.value()->nickname, "新昵称");
  useListener("closed");
  EXPECT_TRUE(run(account->updateNicknameAsync("离线昵称")));
  EXPECT_EQ(run(LocalStorage::getProfileSnapshotAsync())->nickname, "离线昵称") << "kept locally when unreachable";
}

TEST_F(MineViewTest, DeletingTheAccountThroughItsDialogSignsOutAndOpensTheLogin) {
  signIn();
  showTab();
  tk::detach(view->_confirmDeleteAccountAsync());
  QDialog* dialog = openDialog("确认注销账号？");
  ASSERT_NE(dialog, nullptr);
  tk::test::saveShotsAtEachRatio(*dialog, "mine_delete_dialog");
  auto* code = dialog->findChild<QLineEdit*>();
  // Starts as the first button in the dialog, so the pointer is set even before the loop finds the
  // one that requests the code.
  auto* send = dialog->findChild<QPushButton*>();
  for (auto* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == "获取验证码") send = button;
  }
  send->click();
  // The real code exists once the server has handled the request, and it is needed further down to
  // confirm.
  ASSERT_TRUE(tk::test::eventually([&] { return !server().smsCodeOf("13800138000").isEmpty(); }, "the code"));
  code->setText("1234");
  QPushButton* confirm = nullptr;
  for (auto* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == "确认注销并删除数据") confirm = button;
  }
  confirm->click();
  EXPECT_TRUE(dialog->isVisible()) << "a code of 4 digits is refused";
  code->setText(server().smsCodeOf("13800138000"));
  confirm->click();
  ASSERT_TRUE(tk::test::eventually([&] { return navigator->currentRouteName() == "/login"; }, "the login page"));
  EXPECT_TRUE(noticeShown("账号已注销，本机数据已删除"));
  EXPECT_FALSE(auth->session.value().has_value());
  const auto confirmed = server().requestsTo("/app-api/v1/account/deletion/confirm");
  // One request in total: the 4-digit attempt was stopped in the dialog and did not reach the
  // server.
  ASSERT_EQ(confirmed.size(), 1u);
  const std::string key = confirmed[0]["idempotencyKey"].get<std::string>();
  // rfind with position 0 can match at the start alone, so this is a prefix check.
  EXPECT_EQ(key.rfind("delete-account-", 0), 0u);
  EXPECT_EQ(key.find(server().smsCodeOf("13800138000").toStdString()), std::string::npos) << "the code is no key";
}

}  // namespace
