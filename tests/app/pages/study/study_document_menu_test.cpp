/*
 * Drives the menu's document and mind map flows against fake controllers, with no dialog opened,
 * and checks list placement and reordering on plain values. A test sets the scripted answers and
 * any refusal first, then builds the actions, runs one coroutine to its end and reads the result,
 * the titles asked, the warnings and the fakes' state. Actions built from one fixture share its
 * controllers and records, so what one flow leaves behind reaches the next.
 */
#include "pages/study/study_document_menu.h"
#include "pages/study/study_document_menu_actions.h"

#include "../command/fake_mind_map_controller.h"
#include "support/fake_document_controller.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

StudyDocument documentNamed(const QString& key, const QString& alias) {
  return StudyDocument{.studysetId = "set", .filePathName = key, .aliasName = alias, .type = DocumentType::pdf};
}

MindMap mapNamed(const QString& id, const QString& name, bool master = false) {
  MindMap map;
  map.id = id;
  map.name = name;
  map.isMaster = master;
  return map;
}

// The dialogs answer from a script; every question asked is kept.
struct ScriptedFlows {
  ScriptedFlows() {
    documents->listed = {documentNamed("a.pdf", "讲义"), documentNamed("b.pdf", "Notes")};
    mindMaps->maps = {mapNamed("m1", "主脑图", true)};
  }
  // The dialog coroutines hold this fixture's address, so it must outlive the returned object and
  // stay in place. As a temporary, that object lives to the end of the full expression, within
  // which run finishes the task.
  StudyDocumentMenuActions actions() {
    StudyDocumentMenuActions::Dialogs dialogs{
        .askText = [this](QString title, QString, QString initial) -> QCoro::Task<std::optional<QString>> {
          asked << title + ":" + initial;
          co_return textAnswer;
        },
        .confirm = [this](QString title, QString, QString) -> QCoro::Task<std::optional<bool>> {
          asked << title;
          co_return confirmAnswer;
        },
        .confirmDelete = [this](QString title, QString) -> QCoro::Task<std::optional<bool>> {
          asked << title;
          co_return confirmAnswer;
        }};
    return StudyDocumentMenuActions(documents, mindMaps, nullptr, dialogs,
                                    [this](const QString& text) { warnings << text; });
  }

  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<FakeMindMapController> mindMaps = std::make_shared<FakeMindMapController>();
  std::optional<QString> textAnswer;
  std::optional<bool> confirmAnswer;
  QStringList asked;
  QStringList warnings;
};

// The list is centred on the anchor and starts 10 below it: 600 - 170 = 430, 40 + 10 = 50. At 1180
// the centred left of 1010 gives way to 1200 - 15 - 340 = 845. In the window 300 wide the
// right-edge rule would give 300 - 15 - 280 = 5, so the bound of 12 applies.
TEST(StudyDocumentMenu, TheListIsCenteredUnderItsAnchorAndKeptInsideTheWindow) {
  struct Case {
    QSize window;
    QPoint anchor;
    QRect expected;
  } cases[] = {
      {{1200, 800}, {600, 40}, {430, 50, 340, 100}},
      // The right edge keeps 15 pixels.
      {{1200, 800}, {1180, 40}, {845, 50, 340, 100}},
      // Narrow: 280 wide, and the left bound wins over the right-edge rule.
      {{300, 800}, {150, 40}, {12, 50, 280, 100}},
      {{1200, 800}, {20, 40}, {12, 50, 340, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StudyDocumentMenu::placement(c.window, c.anchor, 100), c.expected) << c.window.width() << " " << c.anchor.x();
  }
}

TEST(StudyDocumentMenu, ADroppedRowMovesToItsNewPlaceAndAnIndexOutsideChangesNothing) {
  const QStringList order{"a", "b", "c"};
  EXPECT_EQ(StudyDocumentMenu::movedOrder(order, 0, 2), QStringList({"b", "c", "a"}));
  EXPECT_EQ(StudyDocumentMenu::movedOrder(order, 2, 0), QStringList({"c", "a", "b"}));
  // Valid positions are 0 to 2; a target equal to the size is refused, not read as an append.
  EXPECT_EQ(StudyDocumentMenu::movedOrder(order, 1, 3), order);
  EXPECT_EQ(StudyDocumentMenu::movedOrder(order, -1, 0), order);
}

// A document's own name is no duplicate: the padded answer is trimmed to 讲义 and succeeds. A blank
// answer is empty after trimming and warns, while a missing answer fails silently.
TEST(StudyDocumentMenuActions, RenamingADocumentChecksTheNameBeforeWriting) {
  struct Case {
    std::optional<QString> answer;
    bool refuse;
    bool result;
    QString alias;
    QString warning;
  } cases[] = {
      {std::nullopt, false, false, "讲义", {}},
      {QStringLiteral("  讲义  "), false, true, "讲义", {}},
      {QStringLiteral("   "), false, false, "讲义", "文档名称不能为空"},
      {QStringLiteral("Notes"), false, false, "讲义", "已存在同名文档"},
      // Names are compared with their letter case.
      {QStringLiteral("notes"), false, true, "notes", {}},
      {QStringLiteral("新讲义"), true, false, "讲义", "重命名文档失败"},
  };
  for (const Case& c : cases) {
    ScriptedFlows flows;
    flows.textAnswer = c.answer;
    flows.documents->refuseWrites = c.refuse;
    EXPECT_EQ(run(flows.actions().renameDocumentAsync(flows.documents->listed[0])), c.result) << c.answer.value_or("none").toStdString();
    EXPECT_EQ(flows.documents->listed[0].aliasName, c.alias);
    EXPECT_EQ(flows.warnings.join(","), c.warning);
    EXPECT_EQ(flows.asked, QStringList({"重命名文档:讲义"}));
  }
}

// No answer and a plain no both end the flow at the first question, so one title is recorded and
// the callback stays unused.
TEST(StudyDocumentMenuActions, ADocumentIsDeletedOnlyAfterTwoConfirmations) {
  for (const std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false)}) {
    ScriptedFlows flows;
    flows.confirmAnswer = answer;
    bool restored = false;
    EXPECT_FALSE(run(flows.actions().confirmDeleteDocumentAsync(flows.documents->listed[0], [&] { restored = true; })));
    EXPECT_EQ(flows.asked, QStringList({"删除文档"}));
    EXPECT_FALSE(restored);
    EXPECT_TRUE(flows.warnings.isEmpty());
  }
}

TEST(StudyDocumentMenuActions, MindMapsAreRenamedDeletedAndSwitchedWithTheirNotices) {
  ScriptedFlows flows;
  flows.confirmAnswer = true;
  // The last remaining mind map is refused before the dialog, although the script would confirm.
  EXPECT_FALSE(run(flows.actions().confirmDeleteMindMapAsync(flows.mindMaps->maps[0])));
  EXPECT_EQ(flows.warnings, QStringList({"至少需要保留一个脑图"}));
  EXPECT_TRUE(flows.asked.isEmpty());

  flows.mindMaps->maps.push_back(mapNamed("m2", "第二章"));
  flows.warnings.clear();
  EXPECT_TRUE(run(flows.actions().confirmDeleteMindMapAsync(flows.mindMaps->maps[1])));
  EXPECT_EQ(flows.asked, QStringList({"删除脑图？"}));
  flows.mindMaps->refused << "deleteMindMap";
  // The fake keeps the entry after the successful delete above, so it can be used again here and
  // in the renames. Refusals go by operation name and leave the renames alone.
  EXPECT_FALSE(run(flows.actions().confirmDeleteMindMapAsync(flows.mindMaps->maps[1])));
  EXPECT_EQ(flows.warnings, QStringList({"删除脑图失败"}));

  flows.warnings.clear();
  flows.textAnswer = QStringLiteral(" ");
  EXPECT_FALSE(run(flows.actions().renameMindMapAsync(flows.mindMaps->maps[1])));
  flows.textAnswer = QStringLiteral("第三章 ");
  EXPECT_TRUE(run(flows.actions().renameMindMapAsync(flows.mindMaps->maps[1])));
  EXPECT_TRUE(flows.mindMaps->calls.contains("renameMindMap:m2=第三章"));
  flows.mindMaps->refused << "switchMindMap";
  EXPECT_FALSE(run(flows.actions().switchMindMapAsync("m2")));
  // The successful rename adds no notice, which leaves the blank name and the refused switch, in
  // order.
  EXPECT_EQ(flows.warnings, QStringList({"脑图名称不能为空", "切换脑图失败"}));
}

}  // namespace
