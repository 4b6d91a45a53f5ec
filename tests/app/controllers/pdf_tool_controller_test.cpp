/*
 * Checks the order in which a tool host leaves the old tool, enters the new one and tells its
 * listeners. The tools and the listeners write into one shared log, so a test compares a single
 * list to see the order across all of them. Tests clear the log after the set-up, because building
 * the host already enters the initial tool.
 */
#include "controllers/pdf_tool_controller.h"

#include "pages/study/state_machine/tool_base.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Writes every entry and leave into a log shared by the tools of a test.
class LoggingTool : public ToolBase {
 public:
  LoggingTool(QString name, QStringList& log) : _name(std::move(name)), _log(log) {}
  void entry() override { _log << _name + ".entry"; }
  void leave() override { _log << _name + ".leave"; }
  const QString& name() const { return _name; }

 private:
  QString _name;
  QStringList& _log;
};

// The unchecked cast holds only because the tools of these tests are made by the fixture's tool().
QString nameOf(const std::shared_ptr<ToolBase>& tool) { return static_cast<LoggingTool&>(*tool).name(); }

class PdfToolControllerTest : public ::testing::Test {
 protected:
  std::shared_ptr<ToolBase> tool(const QString& name) { return std::make_shared<LoggingTool>(name, log); }
  void listen(const void* owner, const QString& key = QStringLiteral("changed")) {
    host.addToolChangeListener(owner, key, [this, key](const auto& oldTool, const auto& newTool) {
      log << QStringLiteral("%1(%2,%3)").arg(key, nameOf(oldTool), nameOf(newTool));
    });
  }

  // Must stay first: tools keep a reference to the log, and the host writes to it through the
  // initial tool while being constructed.
  QStringList log;
  std::shared_ptr<ToolBase> initial = tool("extract");
  PdfToolController host{initial};
};

TEST_F(PdfToolControllerTest, StartsWithTheInitialToolEnteredOnce) {
  EXPECT_EQ(host.currentTool.value(), initial);
  EXPECT_EQ(log, QStringList{"extract.entry"});
}

TEST_F(PdfToolControllerTest, SwitchingLeavesEntersThenTellsTheListeners) {
  listen(this);
  const auto pen = tool("pen");
  log.clear();
  host.setNewTool(pen);
  EXPECT_EQ(log, (QStringList{"extract.leave", "pen.entry", "changed(extract,pen)"}));
  EXPECT_EQ(host.currentTool.value(), pen);

  log.clear();
  host.setNewTool(pen);
  EXPECT_EQ(log, (QStringList{"pen.leave", "pen.entry", "changed(pen,pen)"})) << "the same tool again";
}

TEST_F(PdfToolControllerTest, AListenerOfOneOwnerAndKeyIsRegisteredOnce) {
  int other = 0;
  listen(this);
  listen(this);
  listen(&other);
  listen(this, QStringLiteral("second"));
  log.clear();
  host.setNewTool(tool("lasso"));
  // Two owners share the key, hence two "changed" lines; the repeated call for the same owner adds
  // none. After the removal below, the one left belongs to the other owner.
  EXPECT_EQ(log, (QStringList{"extract.leave", "lasso.entry", "changed(extract,lasso)", "changed(extract,lasso)",
                              "second(extract,lasso)"}));

  host.removeToolChangeListener(this, QStringLiteral("changed"));
  log.clear();
  host.setNewTool(tool("pen"));
  EXPECT_EQ(log, (QStringList{"lasso.leave", "pen.entry", "changed(lasso,pen)", "second(lasso,pen)"}));
}

TEST_F(PdfToolControllerTest, AListenerAddedDuringANoticeHearsOnlyLaterSwitches) {
  // The second switch runs this listener again, but owner and key are the same, so it registers
  // nothing new.
  host.addToolChangeListener(this, "adds", [this](const auto&, const auto&) { listen(&log, "late"); });
  log.clear();
  host.setNewTool(tool("pen"));
  EXPECT_FALSE(log.contains("late(extract,pen)"));
  log.clear();
  host.setNewTool(tool("lasso"));
  EXPECT_TRUE(log.contains("late(pen,lasso)"));
}

TEST_F(PdfToolControllerTest, AfterClosingNothingSwitchesAndASecondCloseDoesNothing) {
  listen(this);
  log.clear();
  host.closeCurrentTool();
  host.setNewTool(tool("pen"));
  host.closeCurrentTool();
  // Closing leaves the tool once and enters no other. The later switch and second close add no
  // line, and currentTool still gives the tool that was left.
  EXPECT_EQ(log, QStringList{"extract.leave"});
  EXPECT_EQ(host.currentTool.value(), initial);
  EXPECT_TRUE(host.isClosed());
}

}  // namespace
