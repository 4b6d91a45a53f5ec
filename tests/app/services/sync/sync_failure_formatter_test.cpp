/*
 * Throws errors of many types and compares the message, code and detail that SyncFailureFormatter
 * makes of them. The errors are caught as std::exception before they are passed on, so fromError
 * sees a base reference and has to recover the concrete type itself. Its second argument is the
 * fallback message, expected wherever an error carries no wording meant for the user. The last
 * test covers how detail text is tidied and shortened.
 */
#include "services/sync/sync_failure_formatter.h"

#include "api/http/http_client.h"
#include "utils/file_system_error.h"
#include "base/format_error.h"
#include "base/state_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Kind = TransportError::Kind;

TEST(SyncFailureFormatter, MessagesCodesAndDetailsByKindOfFailure) {
  const TransportError timeout(Kind::connectionTimeout, "POST", "http://x/sync/push", "the request timed out");
  const SyncFailureInfo network = SyncFailureFormatter::fromError(timeout, "同步失败");
  EXPECT_EQ(network.message, "连接服务器失败");
  EXPECT_EQ(network.code, "SYNC-NETWORK");
  EXPECT_TRUE(network.detail->startsWith("transportKind=connectionTimeout")) << network.detail->toStdString();

  // Business code 1904 selects a fixed message in place of the server's wording, which then
  // survives only in the detail, next to the code.
  const SyncFailureInfo upgrade = SyncFailureFormatter::fromError(ApiRequestException("当前版本过低", 1904), "同步失败");
  EXPECT_EQ(upgrade.message, "该学习集已由新版本编辑，请将所有参与同步的设备升级到最新版后继续同步");
  EXPECT_EQ(upgrade.code, "SYNC-PROTOCOL-UPGRADE-REQUIRED");
  EXPECT_EQ(upgrade.detail, "message=当前版本过低, businessCode=1904");

  struct Case {
    std::function<void()> raise;
    const char* code;
  };
  // One lambda below captures this answer by reference, so it must live as long as the cases do.
  TransportResponse notFound{.statusCode = 404};
  const std::vector<Case> cases = {
      {[] { throw ApiRequestException("忙", std::nullopt, 503); }, "SYNC-HTTP-503"},
      {[] { throw ApiRequestException("x"); }, "SYNC-API"},
      {[] { throw ApiRequestException("云端学习集不存在", 1901); }, "SYNC-BIZ-1901"},
      {[&] { throw TransportError(Kind::badResponse, "GET", "u", "HTTP 404", notFound); }, "SYNC-HTTP-404"},
      {[] { throw TransportError(Kind::cancel, "GET", "u", "cancelled"); }, "SYNC-CANCELLED"},
      {[] { throw TransportError(Kind::badCertificate, "GET", "u", "bad"); }, "SYNC-BAD-CERTIFICATE"},
      {[] { throw FileSystemError("暂存文件不存在", "/tmp/x"); }, "SYNC-FILE-SYSTEM"},
      {[] { throw FormatError("bad"); }, "SYNC-FORMAT"},
      {[] { tk::json::parse(std::string_view("{nope")); }, "SYNC-FORMAT"},
      {[] { throw StateError("no"); }, "SYNC-STATE"},
      {[] { throw std::logic_error("odd"); }, "SYNC-UNKNOWN"},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      // Without this line a case that throws nothing would pass unnoticed, because the only
      // comparison sits in the catch block.
      ADD_FAILURE() << c.code << " raised nothing";
    } catch (const std::exception& error) {
      EXPECT_EQ(SyncFailureFormatter::fromError(error, "同步失败").code, c.code);
    }
  }
  // An error of no known type still gives its what() text as the detail, so the cause is not lost
  // behind SYNC-UNKNOWN.
  EXPECT_EQ(SyncFailureFormatter::fromError(std::logic_error("odd"), "同步失败").detail, "odd");
}

TEST(SyncFailureFormatter, OnlyTheServerAndTheEnginesNamedFailuresSpeakToTheUser) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* message;
    // A null detail means that the detail is not compared, not that it has to be absent.
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"a malformed answer", [] { throw tk::JsonError("the server's answer is not a JSON object"); }, "同步失败",
       "the server's answer is not a JSON object"},
      {"text that is no JSON", [] { tk::json::parse(std::string_view("{nope")); }, "同步失败", nullptr},
      {"an unnamed failure with a text of its own", [] { throw std::runtime_error("云端已有更新"); }, "同步失败",
       "云端已有更新"},
      {"a program error", [] { throw std::logic_error("odd"); }, "同步失败", "odd"},
      {"a payload too new", [] { throw FormatError("当前版本无法理解 DrawPath 同步对象 v5，请升级应用后重试"); },
       "当前版本无法理解 DrawPath 同步对象 v5，请升级应用后重试", nullptr},
      {"a set folder that cannot be found", [] { throw StateError("无法解析学习集封面目录：s1"); },
       "无法解析学习集封面目录：s1", nullptr},
      {"the server's refusal", [] { throw ApiRequestException("云端学习集不存在", 1902); }, "云端学习集不存在", nullptr},
  };
  for (const Case& failure : cases) {
    SCOPED_TRACE(failure.name);
    try {
      failure.raise();
      ADD_FAILURE() << "raised nothing";
    } catch (const std::exception& error) {
      const SyncFailureInfo info = SyncFailureFormatter::fromError(error, "同步失败");
      // FormatError and StateError texts reach the user as they are, while the same kind of text
      // in a plain runtime_error stays in the detail and the user reads the fallback.
      EXPECT_EQ(info.message, failure.message);
      if (failure.detail) EXPECT_EQ(info.detail, failure.detail);
    }
  }
}

TEST(SyncFailureFormatter, DetailsAreNormalisedAndCut) {
  // 600 characters become the first 500 plus three dots, 503 in all.
  EXPECT_EQ(SyncFailureFormatter::_normalizeDetail(QString(600, u'a')), QString(500, u'a') + "...");
  // Text of nothing but whitespace gives no detail at all, which is different from an empty one.
  EXPECT_EQ(SyncFailureFormatter::_normalizeDetail(" \n\n  \t"), std::nullopt);
  // A run of line breaks and spaces collapses into a single space.
  EXPECT_EQ(SyncFailureFormatter::_normalizeDetail("one\n\n  two"), "one two");
  // A blank server message counts as no message, so the fallback is shown instead of an empty
  // line.
  EXPECT_EQ(SyncFailureFormatter::fromError(ApiRequestException("   "), "同步失败").message, "同步失败");
}

}  // namespace
