/*
 * Checks the support contact dialog from loading its channels to tapping a tile. The loader takes
 * the server's answer, then the stored copy, then the defaults; the dialog turns the usable
 * channels into tiles, and a tap copies a value, opens a link or shows a QR code. Links go to a
 * replaced opener that records them, so no browser starts. The remaining tests cover dialog sizes
 * and read a drawn code back with an outside program.
 */
#include "pages/support_contact/support_contact_dialog.h"

#include "pages/support_contact/show_support_contact_dialog.h"
#include "pages/support_contact/support_channel_tile.h"
#include "pages/support_contact/support_contact_loader.h"
#include "pages/support_contact/support_qr_dialog.h"
#include "pages/widgets/qr_code_view.h"
#include "api/models/bootstrap_config.h"
#include "middlewares/local_storage.h"
#include "support/account_screen_fixture.h"
#include "support/child_widgets.h"
#include "support/empty_system_clipboard.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "toolkit/storage/preferences.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Label and value are read as UTF-8 because they may hold Chinese text.
SupportChannel channel(const char* type, const char* label, const char* value) {
  SupportChannel made;
  made.type = QString::fromLatin1(type);
  made.label = QString::fromUtf8(label);
  made.value = QString::fromUtf8(value);
  return made;
}

// Five channels that give three tiles: the group QR kind and the url of blanks are dropped. Empty
// labels and the spaces around the mail address test the fallback title and the trimming.
SupportInfo everyKind() {
  return {QStringLiteral("周一至周五 10:00 - 19:00"),
          {channel("wechat_kf_url", "在线客服", "https://work.weixin.qq.com/kfid/kf0001"),
           channel("email", "", " help@example.test "), channel("url", "", "https://help.example.test/faq"),
           channel("wecom_group_qr", "群", "https://example.test/qr"), channel("url", "空", "  ")}};
}

class SupportContactTest : public tk::test::AccountScreenFixture {
 protected:
  void SetUp() override {
    AccountScreenFixture::SetUp();
    // urlOpener hands out a reference to a shared function, so assigning to it redirects each
    // later link. The lambda holds this, which is why TearDown has to replace it before the
    // fixture goes.
    SupportContactDialog::urlOpener() = [this](const QUrl& url) {
      opened << url.toString();
      return true;
    };
  }
  void TearDown() override {
    SupportContactDialog::urlOpener() = [](const QUrl&) { return false; };
    AccountScreenFixture::TearDown();
  }
  HomeDialog* awaitDialog(const char* name) {
    HomeDialog* found = nullptr;
    // Polls because dialogs appear asynchronously and an older one may still be on top. After a
    // timeout the result may be null, so callers assert on it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      found = HomeDialog::top();
      return found && found->objectName() == name && found->isVisible();
    })) << name;
    return found;
  }
  static QStringList tileTitles(QWidget& dialog) {
    QStringList titles;
    for (auto* title : dialog.findChildren<QLabel*>("supportChannelTitle")) titles << title->text();
    return titles;
  }
  static void tap(QWidget& dialog, const QString& title) {
    for (auto* tile : childWidgets<SupportChannelTile>(dialog)) {
      // The return ends the search at the first match; reaching the end of the loop means no tile
      // had the title.
      if (tile->accessibleName() == title) return QTest::mouseClick(tile, Qt::LeftButton);
    }
    ADD_FAILURE() << "no tile " << title.toStdString();
  }
  void shoot(const QString& name) {
    for (const bool dark : {false, true}) {
      AppTheme::apply(*window, dark);
      tk::test::saveShotsAtEachRatio(*window, name + (dark ? "_dark" : "_light"));
    }
    // Back to light, so the test goes on with the theme it had before the pictures.
    AppTheme::apply(*window, false);
  }

  tk::test::EmptySystemClipboard clipboard;
  QStringList opened;
};

// Takes the sources away one by one to show which comes next.
TEST_F(SupportContactTest, TheServersChannelsThenTheStoredCopyThenTheDefaults) {
  server().control("support", everyKind().toJson());
  EXPECT_EQ(run(SupportContactLoader::loadAsync()).serviceHours, "周一至周五 10:00 - 19:00");
  useListener("closed", std::chrono::milliseconds(2000));
  // The load above succeeded but left no stored copy, so with the server out of reach the defaults
  // are all that remains.
  EXPECT_EQ(run(SupportContactLoader::loadAsync()), SupportInfo::defaults());
  BootstrapConfig stored;
  stored.supportInfo = everyKind();
  run(LocalStorage::saveBootstrapConfigAsync(stored));
  EXPECT_EQ(run(SupportContactLoader::loadAsync()).serviceHours, "周一至周五 10:00 - 19:00");
  // A stored copy that is no JSON still gives a dialog.
  run(tk::Preferences::instance()->setString(QStringLiteral("support_info"), QStringLiteral("{not json")));
  EXPECT_EQ(run(SupportContactLoader::loadAsync()), SupportInfo::defaults());
}

TEST_F(SupportContactTest, EachKindHasItsTitleAndItsTap) {
  server().control("support", everyKind().toJson());
  // Detached so that the test can go on and use the dialog while it is open.
  tk::detach(showSupportContactDialogAsync(window.get()));
  HomeDialog* dialog = awaitDialog("supportContactDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(tileTitles(*dialog), QStringList({"微信联系", "联系邮箱", "客服入口"}));
  EXPECT_EQ(dialog->findChild<QLabel*>("supportServiceHours")->text(), "服务时间：周一至周五 10:00 - 19:00");
  shoot("support_contact");

  tap(*dialog, "联系邮箱");
  // The spaces around the configured address are gone.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "help@example.test");
  EXPECT_TRUE(tk::test::eventually([&] { return noticeShown("联系邮箱已复制"); }, "the copy notice"));
  tap(*dialog, "客服入口");
  EXPECT_EQ(opened, QStringList{"https://help.example.test/faq"});

  tap(*dialog, "微信联系");
  HomeDialog* qr = awaitDialog("supportQrDialog");
  ASSERT_NE(qr, nullptr);
  // The QR dialog takes the channel's own label, while the tile was titled by kind.
  EXPECT_EQ(qr->title(), "在线客服");
  ASSERT_EQ(childWidgets<QrCodeView>(*qr).size(), 1u);
  EXPECT_EQ(childWidgets<QrCodeView>(*qr).front()->width(), 240);
  shoot("support_qr");
  QTest::mouseClick(qr->findChild<QPushButton*>("supportQrCopy"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://work.weixin.qq.com/kfid/kf0001");
  QTest::mouseClick(qr->findChild<QPushButton*>("supportDialogClose"), Qt::LeftButton);
  // Closing the QR dialog must bring back the contact dialog underneath, not close both.
  EXPECT_TRUE(QTest::qWaitFor([&] { return HomeDialog::top() == dialog; }));
}

TEST_F(SupportContactTest, ALinkWithoutASchemeOrOfAnotherSchemeIsCopiedNotOpened) {
  for (const char* value : {"help.example.test/faq", "file:///etc/passwd", "javascript:alert(1)"}) {
    SCOPED_TRACE(value);
    auto* dialog = new SupportContactDialog({QStringLiteral("工作日"), {channel("url", "帮助", value)}});
    tk::detach(dialog->showAsync());
    // Calls the handler directly with the same channel, so the result does not depend on finding a
    // tile.
    run(dialog->_handleSupportChannelAsync(channel("url", "帮助", value)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(value));
    EXPECT_TRUE(tk::test::eventually([&] { return noticeShown("无法直接打开微信入口，已复制链接，请用微信打开"); },
                                    "the copied-link warning"));
    dialog->close(std::nullopt);
  }
  // Checked after the loop, so it covers all three values.
  EXPECT_TRUE(opened.isEmpty());
}

TEST(SupportDialogSizeTest, SizesFollowTheWindow) {
  // At a width of 559 the results are 24 and 32 smaller than the window; from 560 on, 64 and 56.
  // The next two lines hit the upper limit of 620 by 720 and the lower one of 280 by 360.
  EXPECT_EQ(SupportContactDialog::_dialogSizeFor({559, 600}), QSize(535, 568));
  EXPECT_EQ(SupportContactDialog::_dialogSizeFor({560, 600}), QSize(496, 544));
  EXPECT_EQ(SupportContactDialog::_dialogSizeFor({2000, 2000}), QSize(620, 720));
  EXPECT_EQ(SupportContactDialog::_dialogSizeFor({200, 200}), QSize(280, 360));
  EXPECT_EQ(SupportQrDialog::codeSideFor(419), 210);
  EXPECT_EQ(SupportQrDialog::codeSideFor(420), 240);
  // One channel has a kind that is not listed and the other a blank value, so neither remains.
  SupportInfo none{QStringLiteral("工作日"), {channel("wecom_contact_qr", "a", "x"), channel("url", "b", " ")}};
  EXPECT_TRUE(SupportContactDialog::listedChannels(none).isEmpty());
}

TEST(QrCodeViewTest, TheCodeDecodesToItsLink) {
  const QString link = QStringLiteral("https://work.weixin.qq.com/kfid/kf0001?scene=support&from=vorazo");
  QTemporaryDir folder;
  const QString path = folder.filePath("code.png");
  ASSERT_TRUE(QrCodeView(link, 240).render(6).save(path));
  QProcess zbar;
  zbar.start("zbarimg", {"--quiet", "--raw", path});
  // Needs zbarimg on the path; if it cannot start, this fails.
  ASSERT_TRUE(zbar.waitForFinished(20000));
  // With --raw the program prints the bare content and a line break, which trimmed removes.
  EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), link);
}

}  // namespace
