/*
 * Checks that notices shown to the user also appear in the log with their kind and text. The
 * window, the notice watcher and the log capture are set up before the first notice is raised.
 */
#include "widgets/messager.h"
#include "support/captured_log.h"
#include "support/home_window.h"
#include "support/shown_notices.h"

#include <gtest/gtest.h>

namespace {

// Support follows what the user was told through the debug output.
TEST(MessagerTest, EachShownNoticeWritesItsKindAndTextToTheLog) {
  tk::test::HomeWindow window;
  tk::test::ShownNotices notices;
  tk::test::CapturedLog log;
  Messager::error(QStringLiteral("PDF 文件不存在"));
  Messager::success(QStringLiteral("已保存"));
  // Waiting for both notices first matters, because the log line reports a notice as shown, not as
  // requested.
  ASSERT_TRUE(notices.await(QStringLiteral("PDF 文件不存在")));
  ASSERT_TRUE(notices.await(QStringLiteral("已保存")));
  EXPECT_TRUE(log.lines.contains(QStringLiteral("提示已显示：kind=error，message=PDF 文件不存在")))
      << log.lines.join('\n').toStdString();
  EXPECT_TRUE(log.lines.contains(QStringLiteral("提示已显示：kind=success，message=已保存")))
      << log.lines.join('\n').toStdString();
}

}  // namespace
