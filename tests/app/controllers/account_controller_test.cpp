/*
 * Runs the account controller against a test server and checks avatar copying, password changes
 * and account deletion. Both tests sign in first, since the calls work on the signed-in account.
 * The server's list of received requests then shows what was sent, or that nothing was.
 */
#include "controllers/account_controller.h"

#include "api/account_api.h"
#include "support/server_client_fixture.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

using tk::test::run;

class AccountControllerTest : public tk::test::ServerClientFixture {
 protected:
  QString picture(const QString& name) {
    const QString path = QDir(source.path()).filePath(name);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }

  tk::test::TemporaryDataDirectory data;
  QTemporaryDir source;
};

TEST_F(AccountControllerTest, AnAvatarCopyStaysInsideTheAvatarsFolderAndNoLocalPathReachesTheServer) {
  signIn();
  ASSERT_TRUE(run(account->updateAvatarWithLocalFileAsync(picture("me.PNG"))));
  const QString plain = account->profile.value()->avatarUrl;
  EXPECT_EQ(QFileInfo(plain).fileName(), "acc-1.PNG") << "the extension keeps its letter case";
  EXPECT_TRUE(QFile::exists(plain));
  const auto told = server().requestsTo("/app-api/v1/account/avatar");
  ASSERT_EQ(told.size(), 1u);
  // Comparing the whole raw body shows that only the copy's file name goes out, with no part of
  // the local path.
  EXPECT_EQ(told[0]["rawBody"], R"({"fileKey":"acc-1.PNG"})");

  // The account id becomes the copy's file name, so an id with parent-directory steps must still
  // end up in the folder of the first copy.
  AccountProfile hostile = *account->profile.value();
  hostile.accountId = "../../escaped";
  account->applyProfileSnapshot(hostile);
  ASSERT_TRUE(run(account->updateAvatarWithLocalFileAsync(picture("me.png"))));
  const QFileInfo copy(account->profile.value()->avatarUrl);
  EXPECT_EQ(copy.absolutePath(), QFileInfo(plain).absolutePath());
  EXPECT_FALSE(copy.fileName().contains(".."));
  EXPECT_FALSE(run(account->updateAvatarWithLocalFileAsync(source.path() + "/missing.png")));
}

TEST_F(AccountControllerTest, PasswordsNeedTheServerAndDeletionNeedsACodeAndTheNetwork) {
  signIn();
  // The code is read from the server's record for this phone, so the request has to finish first.
  const QString code = [&] {
    run(AccountApi::requestVerifyCodeAsync(tk::test::kPhone, "set_password"));
    return server().smsCodeOf(tk::test::kPhone.toStdString());
  }();
  EXPECT_TRUE(run(account->changePasswordAsync(code, "newpass1")));
  EXPECT_THROW(run(account->changePasswordAsync("000000", "newpass2")), ApiRequestException);
  EXPECT_FALSE(run(account->deleteCurrentAccountAsync("   ")));
  // In offline mode the call returns false without a confirm request. The empty request list also
  // covers the blank code tried above.
  auth->markOfflineMode();
  EXPECT_FALSE(run(account->deleteCurrentAccountAsync(code)));
  EXPECT_TRUE(server().requestsTo("/app-api/v1/account/deletion/confirm").empty());
  auth->clearOfflineMode();
  const DeleteAccountPreview preview = run(account->buildDeletionPreviewAsync());
  EXPECT_EQ(preview.localStudySetCount, 0);
  EXPECT_EQ(preview.warningText, "注销后数据无法恢复");
}

}  // namespace
