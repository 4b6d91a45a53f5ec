/*
 * Checks how account sessions, profiles and support details are built from JSON: which keys stand
 * in for others, what a missing, null or unreadable value turns into, and which wrong types raise
 * an error. The tests parse small literals, call fromJson and compare the fields. The profile is
 * also written with toJson and read back, so the two directions have to agree.
 */
#include "api/models/account_profile.h"
#include "api/models/account_session.h"
#include "api/models/bootstrap_config.h"
#include "api/models/support_info.h"

#include <gtest/gtest.h>

namespace {

// Negative once the time has passed. Callers take the absolute value and allow 5 seconds, because
// fromJson read the clock a moment earlier.
qint64 secondsFromNow(const QDateTime& time) { return QDateTime::currentDateTime().secsTo(time); }

TEST(AccountSession, MissingDatesHaveTheirDefaultsAndWrongTypesFail) {
  const AccountSession empty = AccountSession::fromJson(tk::Json::object());
  EXPECT_EQ(empty.accessToken, "");
  EXPECT_EQ(empty.accessTokenExpiresAt.toMSecsSinceEpoch(), 0) << "a missing expiry counts as expired";
  EXPECT_LE(std::abs(secondsFromNow(empty.sessionExpiresAt)), 5);

  const AccountSession read = AccountSession::fromJson(tk::Json::parse(
      R"({"accessToken":"a","accessTokenExpiresAt":"garbage","sessionExpiresAt":1700000000000,"lastSyncAt":null})"));
  EXPECT_LE(std::abs(secondsFromNow(read.accessTokenExpiresAt)), 5) << "present but unreadable: now";
  EXPECT_EQ(read.sessionExpiresAt.toMSecsSinceEpoch(), 1700000000000);
  // An empty text counts as missing and gives the epoch, unlike "garbage" above, which gives the
  // present time.
  EXPECT_EQ(AccountSession::fromJson(tk::Json::parse(R"({"accessTokenExpiresAt":""})"))
                .accessTokenExpiresAt.toMSecsSinceEpoch(),
            0);
  EXPECT_THROW(AccountSession::fromJson(tk::Json::parse(R"({"accessToken":5})")), tk::JsonError);
  EXPECT_EQ(QDateTime::fromString("2026-03-05T08:30:00Z", Qt::ISODateWithMs).toMSecsSinceEpoch(), 1772699400000)
      << "texts without milliseconds read too";
}

TEST(AccountProfile, FallbackKeysAndMaskedForms) {
  const AccountProfile profile = AccountProfile::fromJson(
      tk::Json::parse(R"({"id":"x1","userName":"岚","phone":"13812345678","email":"study@vorazo.app"})"));
  EXPECT_EQ(profile.userId, "x1");
  EXPECT_EQ(profile.accountId, "x1");
  EXPECT_EQ(profile.nickname, "岚");
  // The mask keeps the first three and last four digits, so 13812345678 becomes 138****5678.
  EXPECT_EQ(profile.phoneMasked, "138****5678");
  EXPECT_TRUE(profile.phoneVerified);
  EXPECT_EQ(profile.emailMasked, "st***@vorazo.app");
  EXPECT_FALSE(AccountProfile::fromJson(tk::Json::object()).phoneVerified);
  // A two-letter name shows one letter instead of two; otherwise the mask would give away all of
  // "ab".
  EXPECT_EQ(AccountProfile::fromJson(tk::Json::parse(R"({"email":"ab@x"})")).emailMasked, "a***@x");
  EXPECT_EQ(AccountProfile::fromJson(profile.toJson()), profile);
}

TEST(SupportInfo, ChannelsWithoutAValueAreDroppedAndTheDefaultStandsIn) {
  // The blank phone value and the bare text "odd" are dropped, so one entry is left. It has no
  // type and becomes "url"; in its extra the number 1 turns into text and the null key goes.
  const SupportInfo kept = SupportInfo::fromJson(tk::Json::parse(
      R"({"channels":[{"type":"phone","value":" "},{"value":"a@b","extra":{"n":1,"z":null}},"odd"]})"));
  ASSERT_EQ(kept.channels.size(), 1);
  EXPECT_EQ(kept.channels[0].type, "url");
  EXPECT_EQ(kept.channels[0].extra, (QMap<QString, QString>{{"n", "1"}}));
  EXPECT_EQ(kept.serviceHours, "工作日 09:00 - 18:00");
  const SupportInfo fallback = SupportInfo::fromJson(tk::Json::parse(R"({"channels":[{"value":""}]})"));
  EXPECT_EQ(fallback.channels, SupportInfo::defaults().channels);
  EXPECT_EQ(SupportInfo::defaults().channels[0].label, "联系邮箱");
  EXPECT_EQ(SupportInfo::defaults().channels[0].type, "email");
}

}  // namespace
