/*
 * Drives the sync failure dialog inside a home window and reads back what it shows through object
 * names. The calls start as detached coroutines, because one that opens a dialog does not end
 * until that dialog closes; the test meanwhile waits for the dialog by its title, inspects it and
 * closes it. A table covers which texts make a section, and a second test covers scrolling, text
 * selection and both themes.
 */
#include "pages/widgets/sync_failure_detail_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "support/home_window.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"

namespace {

struct Shown {
  QStringList titles;
  QStringList values;
};

// The value comes from the plainValue property, not from the label's text, so how the label
// formats it does not matter here. Titles and values are paired by position.
Shown sectionsOf(HomeDialog& dialog) {
  Shown shown;
  for (auto* label : dialog.findChildren<QLabel*>("syncFailureSectionTitle")) shown.titles << label->text();
  for (auto* label : dialog.findChildren<QLabel*>("syncFailureSectionValue")) {
    shown.values << label->property("plainValue").toString();
  }
  return shown;
}

class SyncFailureDetailDialogTest : public ::testing::Test {
 protected:
  tk::test::HomeWindow home;
};

TEST_F(SyncFailureDetailDialogTest, ShowsTheTrimmedReasonAndOnlyTheSectionsThatHaveText) {
  struct Case {
    const char* name;
    QString message;
    std::optional<QString> code;
    std::optional<QString> detail;
    QStringList titles;  // empty: no dialog
    QStringList values;
  };
  const Case cases[] = {
      {"empty reason", "", "SYNC-NETWORK", "timeout", {}, {}},
      {"blank reason", " \n\t", "SYNC-NETWORK", "timeout", {}, {}},
      {"blank code, no detail", "连接服务器失败", "  ", std::nullopt, {"失败原因"}, {"连接服务器失败"}},
      {"detail only", "连接服务器失败", std::nullopt, "HTTP 503", {"失败原因", "技术详情"}, {"连接服务器失败", "HTTP 503"}},
      {"all three, padded", "  同步失败 \n", " SYNC-API ", "\tstatus=500 ",
       {"失败原因", "异常码", "技术详情"}, {"同步失败", "SYNC-API", "status=500"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool closed = false;
    // The lambda captures nothing and takes the case by value: a coroutine's frame keeps its
    // parameters but not the closure, which dies at the end of this statement. closed stays a
    // reference, so a pass waits for it to turn true before it ends.
    tk::detach([](Case c, bool& closed) -> QCoro::Task<> {
      co_await showSyncFailureDetailDialogAsync(c.message, c.code, c.detail);
      closed = true;
    }(c, closed));
    // For a reason of blanks the coroutine runs through without suspending, so closed is already
    // true here.
    if (c.titles.isEmpty()) {
      EXPECT_TRUE(closed) << "returns at once";
      EXPECT_EQ(HomeDialog::top(), nullptr);
      continue;
    }
    auto* dialog = home.awaitDialog("同步失败详情");
    ASSERT_NE(dialog, nullptr);
    const Shown shown = sectionsOf(*dialog);
    EXPECT_EQ(shown.titles, c.titles);
    EXPECT_EQ(shown.values, c.values);
    EXPECT_FALSE(closed);
    ASSERT_EQ(dialog->actions().size(), 1u);
    EXPECT_EQ(dialog->actions()[0]->text(), "关闭");
    QTest::mouseClick(dialog->actions()[0], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }));
  }
}

TEST_F(SyncFailureDetailDialogTest, ALongDetailScrollsInsideItsAreaAndEveryValueCanBeSelected) {
  QStringList lines;
  for (int i = 0; i < 60; ++i) lines << QStringLiteral("transport=timeout, attempt=%1").arg(i);
  tk::detach(showSyncFailureDetailDialogAsync("连接服务器失败", "SYNC-NETWORK", lines.join(", ")));
  auto* dialog = home.awaitDialog("同步失败详情");
  ASSERT_NE(dialog, nullptr);
  auto* scroll = dialog->findChild<QScrollArea*>("syncFailureDetailScroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_LE(scroll->height(), SyncFailureDetailDialog::maxContentHeight);
  EXPECT_LE(scroll->width(), SyncFailureDetailDialog::maxContentWidth);
  // A maximum above 0 means the content is taller than the viewport, so the height limit is met by
  // scrolling and not by short text.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  for (auto* value : dialog->findChildren<QLabel*>("syncFailureSectionValue")) {
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
  }
  for (const bool dark : {false, true}) {
    AppTheme::apply(home.window, dark);
    tk::test::saveShotsAtEachRatio(home.window, dark ? "sync_failure_detail_dark" : "sync_failure_detail_light");
  }
  AppTheme::apply(home.window, false);
  dialog->close(std::nullopt);
}

}  // namespace
