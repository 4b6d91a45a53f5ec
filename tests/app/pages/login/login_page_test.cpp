/*
 * Drives the login page through real widgets against the fixture's test server, from the input
 * rules to the arrival on the home route. Most page tests open the form with openLogin, fill its
 * fields, click and then wait, because requests, notices and route changes finish later in the
 * event loop. Results are read from several places: the requests the server received, the notices
 * on screen, the navigator's route and the stored session. The validators and the loading button
 * are also tested on their own, without the page.
 */
#include "pages/login/login_page.h"

#include "pages/login/login_form.h"
#include "pages/login/login_validators.h"
#include "pages/settings/legal_content_dialog.h"
#include "routers/app_page.h"
#include "middlewares/local_storage.h"
#include "support/account_screen_fixture.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "widgets/count_down_button.h"
#include "widgets/form_field.h"
#include "widgets/loading_button.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QPointer>
#include <QTest>

namespace {

using tk::test::kPhone;
using tk::test::run;
using namespace std::chrono_literals;

TEST(LoginValidators, PhonesCodesAndPasswordsAsTheFormsJudgeThem) {
  using namespace login_validators;
  EXPECT_EQ(phone("  13800138000 "), std::nullopt);
  EXPECT_EQ(phone("   "), "请输入手机号码");
  // In turn: a country prefix, ten digits, twelve digits, and eleven digits that do not start with
  // 1.
  for (const char* bad : {"8613800138000", "1380013800", "138001380001", "23800138000"}) {
    EXPECT_EQ(phone(bad), "请输入有效的中国大陆手机号") << bad;
  }
  // Four to six digits pass for both kinds of code; the bad ones below have three digits, seven
  // digits and a letter.
  for (const char* good : {"1234", "12345", "123456"}) {
    EXPECT_EQ(signInCode(good), std::nullopt) << good;
    EXPECT_EQ(resetCode(good), std::nullopt) << good;
  }
  for (const char* bad : {"123", "1234567", "12a4"}) EXPECT_EQ(signInCode(bad), "请输入有效验证码") << bad;
  EXPECT_EQ(resetCode(""), "请输入短信验证码");
  // Seven characters with the spaces but one without them: the length is counted after trimming.
  EXPECT_EQ(password("   a   "), "密码至少 6 位");
  EXPECT_EQ(password(""), "请输入密码");
  EXPECT_EQ(newPassword(""), "请输入新密码");
  // The repeated password is trimmed before it is compared, so the spaces around it do no harm.
  EXPECT_EQ(confirmation(" abcdef ", "abcdef"), std::nullopt);
  EXPECT_EQ(confirmation("abcdeg", "abcdef"), "两次输入的新密码不一致");
  // Blank input counts as missing, not as a mismatch.
  EXPECT_EQ(confirmation(" ", "abcdef"), "请再次输入新密码");
}

class LoginPageTest : public tk::test::AccountScreenFixture {
 protected:
  // The page is read from the navigator right after the push, so the route must be on top at once.
  // The form belongs to that page and must not be used after the page is gone.
  LoginForm& openLogin() {
    navigator->pushNamed("/login");
    auto* page = dynamic_cast<LoginPage*>(navigator->currentWidget());
    EXPECT_NE(page, nullptr);
    return page->form();
  }
};

TEST_F(LoginPageTest, TheRouteTableOpensTheLoginPage) {
  for (const auto& route : AppPage::routes()) {
    if (route.name != "/login") continue;
    // No navigator takes the page here, so the test owns the widget the route creates and deletes
    // it.
    std::unique_ptr<QWidget> page(route.page({route.name, {}}));
    EXPECT_NE(dynamic_cast<LoginPage*>(page.get()), nullptr);
  }
}

TEST_F(LoginPageTest, AnSmsSignInFromTheCodeButtonToTheHomeRoute) {
  // The interval is shared by all countdown buttons. It is shortened before the first press so
  // that the whole countdown passes quickly, and set back to a second further down for later
  // tests.
  CountDownButton::tickInterval() = 20ms;
  LoginForm& form = openLogin();
  // The spaces are part of the test: the server must know the code under the bare number.
  form.phoneField().input().setText("  13700137000 ");
  QPointer<CountDownButton> codeButton = form.codeField().findChild<CountDownButton*>();
  ASSERT_NE(codeButton, nullptr);
  QTest::mouseClick(codeButton, Qt::LeftButton);
  // The second press arrives while the first request is still under way, and the server must see
  // one request.
  QTest::mouseClick(codeButton, Qt::LeftButton);
  ASSERT_TRUE(tk::test::eventually([&] { return codeButton->isCounting(); }, "the countdown"));
  EXPECT_EQ(server().requestsTo("/app-api/v1/auth/sms/send").size(), 1u) << "a press while sending does nothing";
  EXPECT_TRUE(noticeShown("验证码已发送"));
  EXPECT_TRUE(codeButton->text().endsWith("秒后重试")) << codeButton->text().toStdString();
  tk::test::saveShotsAtEachRatio(*window, "login_sms_light");
  ASSERT_TRUE(tk::test::eventually([&] { return !codeButton->isCounting(); }, "the countdown's end"));
  EXPECT_EQ(codeButton->text(), "获取验证码");
  CountDownButton::tickInterval() = 1000ms;

  form.codeField().input().setText(server().smsCodeOf("13700137000"));
  // The inputs are complete but the agreement is not ticked: the form warns and sends no sign-in
  // request.
  QTest::mouseClick(&form.submitButton(), Qt::LeftButton);
  ASSERT_TRUE(tk::test::eventually([&] { return noticeShown("请先勾选用户服务协议与隐私政策"); }, "the warning"));
  EXPECT_TRUE(server().requestsTo("/app-api/v1/auth/login/sms").empty());

  form.agreement().setChecked(true);
  QTest::mouseClick(&form.submitButton(), Qt::LeftButton);
  ASSERT_TRUE(tk::test::eventually([&] { return navigator->currentRouteName() == "/ziriDuzuVove"; }, "home"));
  // The login route is gone from the stack, so going back cannot lead to it.
  EXPECT_EQ(navigator->routeCount(), 1);
  EXPECT_TRUE(noticeShown("登录成功"));
  EXPECT_EQ(auth->session.value().has_value(), true);
  // Ticking the box and signing in also stores the consent, beyond this page's life.
  EXPECT_TRUE(run(LocalStorage::isPrivacyAgreementAcceptedAsync()));
}

TEST_F(LoginPageTest, TheAgreementLinksOpenTheLegalTexts) {
  LoginForm& form = openLogin();
  struct Case {
    const char* link;
    QString title;
  };
  for (const Case& expected : {Case{"login_user_agreement_link", QStringLiteral("用户服务协议")},
                               Case{"login_privacy_policy_link", QStringLiteral("隐私政策")}}) {
    auto* link = form.findChild<QPushButton*>(expected.link);
    ASSERT_NE(link, nullptr) << expected.link;
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(tk::test::eventually([] { return dynamic_cast<LegalContentDialog*>(HomeDialog::top()) != nullptr; },
                                     "the legal dialog"));
    EXPECT_EQ(HomeDialog::top()->title(), expected.title);
    EXPECT_FALSE(noticeShown("协议内容暂不可用"));
    if (QString(expected.link) == "login_user_agreement_link") tk::test::saveShotsAtEachRatio(*window, "login_legal_dialog_light");
    HomeDialog* dialog = HomeDialog::top();
    dialog->close(std::nullopt);
    // Waits until no dialog is left; otherwise the next round could take the old one for the
    // dialog its own link opened.
    ASSERT_TRUE(tk::test::eventually([] { return HomeDialog::top() == nullptr; }, "the dialog closed"));
  }
}

TEST_F(LoginPageTest, ValidationRunsOnlyOnSubmitAndARefusalKeepsTheInputs) {
  LoginForm& form = openLogin();
  form.agreement().setChecked(true);
  form.setMode(LoginMode::password);
  form.passwordField().input().setText("123");
  EXPECT_EQ(form.passwordField().errorText(), "") << "no check while typing";
  QTest::mouseClick(&form.submitButton(), Qt::LeftButton);
  EXPECT_EQ(form.passwordField().errorText(), "密码至少 6 位");

  form.passwordField().input().setText("wrongpass");
  // Picked by its position among the form's fields, so adding or moving a field ahead of it
  // changes which one this is.
  auto* phone = form.findChildren<FormField*>()[2];
  phone->input().setText(kPhone);
  QTest::mouseClick(&form.submitButton(), Qt::LeftButton);
  ASSERT_TRUE(tk::test::eventually([&] { return noticeShown("手机号或密码错误"); }, "the refusal"));
  EXPECT_EQ(navigator->currentRouteName(), "/login");
  // After a refusal the user stays on the page with the typed password and the chosen mode, and
  // can correct the input.
  EXPECT_EQ(form.passwordField().input().text(), "wrongpass");
  EXPECT_EQ(form.mode(), LoginMode::password);
}

TEST_F(LoginPageTest, OfflineBoxDisabledModesAndTheLooks) {
  LoginForm& form = openLogin();
  EXPECT_FALSE(form.offlineBox().isVisible());
  BootstrapConfig config = BootstrapConfig::defaults();
  // Password sign-in is switched off in the configuration, so the click on its button below must
  // leave the form in SMS mode and explain why.
  config.authCapabilities.passwordLoginEnabled = false;
  auth->bootstrapConfig.set(config);
  // The offline box was hidden at first; it shows once there is a cached session and the offline
  // mode is marked.
  auth->session.set(AccountSession{.accessToken = "cached"});
  auth->markOfflineMode();
  EXPECT_TRUE(form.offlineBox().isVisible());
  form.findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively);
  for (auto* button : form.findChildren<QPushButton*>()) {
    if (button->text() == "账号密码登录") QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_EQ(form.mode(), LoginMode::sms);
  EXPECT_TRUE(noticeShown("该登录方式暂未开放"));
  for (const bool dark : {false, true}) {
    AppTheme::apply(*window, dark);
    tk::test::saveShotsAtEachRatio(*window, dark ? "login_offline_dark" : "login_offline_light");
  }
}

TEST_F(LoginPageTest, NoticesStackNewestOnTopAndLeaveEachAfterItsOwnTime) {
  openLogin();
  Messager::error("一");
  Messager::warn("二");
  Messager::success("三");
  // The list gives the oldest notice first.
  EXPECT_EQ(notices(), (QStringList{"一", "二", "三"}));
  QTest::qWait(300);
  tk::test::saveShotsAtEachRatio(*window, "notices_stacked");
  // The success notice came last but leaves first: the time depends on the kind of notice, not on
  // its place in the stack.
  ASSERT_TRUE(tk::test::eventually([&] { return !noticeShown("三"); }, "the success notice leaving", 3000));
  EXPECT_TRUE(noticeShown("一"));
  EXPECT_TRUE(noticeShown("二"));
  ASSERT_TRUE(tk::test::eventually([&] { return notices().empty(); }, "the others leaving", 4000));
  // Takes away the layer that notices are shown on, so this has to come after the checks that need
  // it.
  AppNavigator::setRootNavigator(nullptr);
  Messager::success("无处可显示");
  EXPECT_TRUE(notices().empty()) << "without the layer a notice is dropped";
}

// Loading changes the text but does not block clicks. Whoever uses the button has to ignore a
// second press while work is under way.
TEST_F(LoginPageTest, ALoadingButtonStillRunsItsAction) {
  LoadingButton button("登录", Qt::blue);
  int presses = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++presses; });
  button.resize(200, 52);
  button.show();
  button.setLoading(true);
  EXPECT_EQ(button.shownText(), "处理中...");
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

}  // namespace
