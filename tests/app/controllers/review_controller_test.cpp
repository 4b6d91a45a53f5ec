/*
 * Checks review answers, group membership, settings and statistics against a test database. The
 * fixture creates one study set and one group in it; tests add cards through the controller and
 * then compare three things: what the call returns, what the tables hold and which messages were
 * logged. Some tests change rows by SQL first, to bring about failures or due times that the
 * controller would not produce by itself. The last tests add a study controller for the list of
 * groups and compare running statistics with a full recount.
 */
#include "controllers/review_controller.h"

#include <QUuid>

#include "app/database/repos_test_fixture.h"
#include "app/database/schema_row.h"
#include "controllers/study_controller.h"
#include "database/repos/study_set_repos.h"
#include "toolkit/di/container.h"

namespace {

using tk::test::run;

class ReviewControllerTest : public ReposTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run(StudySetRepos().insertAsync(
        {.id = setId, .name = "set", .dir = "/ignored", .ownerAccountId = "guest_local"}, *database())));
    // The group refers to the study set, so the set's row is inserted first.
    group = *run(controller->createReviewGroupAsync("group", 0, setId));
  }

  // Adding a card reports only success, so the card is looked up again by its study card id. A
  // function with a return value cannot use fatal assertions, hence the recorded failure and the
  // empty card at the end.
  ReviewCard addedCard(const QString& studyCardId) {
    EXPECT_TRUE(run(controller->addStudyCardToReviewGroupAsync(group.id, studyCardId, setId)));
    for (const auto& card : run(controller->getReviewCardsByGroupAsync(group.id))) {
      if (card.studyCardId == studyCardId) return card;
    }
    ADD_FAILURE() << "no review card for " << studyCardId.toStdString();
    return {};
  }

  // The statement must name its value n and yield at least one row, as the first row is read
  // without a check. COUNT and MIN without grouping give a row even for an empty table.
  qint64 count(const QString& sql, tk::SqlArgs args = {}) {
    return query(sql, std::move(args)).front()["n"].get<qint64>();
  }
  qint64 storedCardCount(const QString& groupId) {
    return count("SELECT cardCount AS n FROM ReviewCardGroups WHERE id = ?", {groupId.toStdString()});
  }

  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::shared_ptr<ReviewController> controller = std::make_shared<ReviewController>();
  ReviewCardGroup group;
};

TEST_F(ReviewControllerTest, AnAnswerWritesItsRecordTheCardAndTheGroupTogether) {
  const ReviewCard card = addedCard("study-1");
  // A fixed time is passed in, so due times can be compared exactly, without regard to the clock.
  const QDateTime answeredAt = QDateTime::fromMSecsSinceEpoch(1'746'236'460'000);
  // The spaces around the id must not keep the card from being found.
  const auto saved = run(controller->saveReviewResultAsync(ReviewDifficulty::normal, " " + card.id + " ", answeredAt));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->reviewCount, 1);
  EXPECT_EQ(saved->lastDifficulty, ReviewDifficulty::normal);
  // A first normal answer brings the card back 600 s, or ten minutes, after the time of the
  // answer.
  EXPECT_EQ(saved->nextReviewTime, answeredAt.addSecs(600));

  const auto row = query("SELECT * FROM ReviewCards WHERE id = ?", {card.id.toStdString()}).front();
  const tk::Json state = tk::json::parse(tk::json::toText(row["fsrsCardData"]));
  std::vector<std::string> keys;
  // Keys are collected in the order the parsed text gives them, so a change in the order of the
  // stored state fails the test even when the values are right.
  for (const auto& [key, value] : state.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"cardId", "state", "step", "stability", "difficulty", "due", "lastReview"}));
  // A whole number written without a decimal point would parse as an integer and fail here.
  EXPECT_TRUE(state["stability"].is_number_float());
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewRecords WHERE reviewCardId = ?", {card.id.toStdString()}), 1);
  EXPECT_EQ(count("SELECT lastReviewTime AS n FROM ReviewCardGroups WHERE id = ?", {group.id.toStdString()}),
            answeredAt.toMSecsSinceEpoch());
}

TEST_F(ReviewControllerTest, ACardKeepsItsTwentyNewestAnswers) {
  const ReviewCard card = addedCard("study-1");
  QDateTime when = QDateTime::fromMSecsSinceEpoch(1'746'236'460'000);
  for (int i = 0; i < 26; ++i) {
    ASSERT_TRUE(run(controller->saveReviewResultAsync(ReviewDifficulty::easy, card.id, when)));
    when = when.addDays(1);
  }
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewRecords WHERE reviewCardId = ?", {card.id.toStdString()}), 20);
  // The 26 answers fall on days 0 to 25. Keeping the newest 20 drops days 0 to 5, so the oldest
  // one left is from day 6.
  EXPECT_EQ(count("SELECT MIN(reviewedAt) AS n FROM ReviewRecords"),
            QDateTime::fromMSecsSinceEpoch(1'746'236'460'000).addDays(6).toMSecsSinceEpoch());
}

TEST_F(ReviewControllerTest, AFailedStepLeavesEveryTableAsItWasAndGivesNothing) {
  const ReviewCard card = addedCard("study-1");
  // The card still exists but its group row is gone, so the answer fails at the update of the
  // group. The record count and reviewCount must then both be 0, which shows that no part of the
  // answer stayed behind.
  execute("DELETE FROM ReviewCardGroups WHERE id = ?", {group.id.toStdString()});
  EXPECT_FALSE(run(controller->saveReviewResultAsync(ReviewDifficulty::hard, card.id, QDateTime::currentDateTime())));
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewRecords"), 0);
  EXPECT_EQ(count("SELECT reviewCount AS n FROM ReviewCards WHERE id = ?", {card.id.toStdString()}), 0);
  EXPECT_TRUE(messages.contains("保存复习结果失败: Failed to update review group " + group.id));
  // An unknown id and a blank one give no result either, instead of throwing.
  EXPECT_FALSE(run(controller->saveReviewResultAsync(ReviewDifficulty::hard, "missing", QDateTime::currentDateTime())));
  EXPECT_FALSE(run(controller->saveReviewResultAsync(ReviewDifficulty::hard, "  ", QDateTime::currentDateTime())));
}

TEST_F(ReviewControllerTest, AnUnreadableStoredStateIsLoggedAndTheCardAnsweredAsNew) {
  const ReviewCard card = addedCard("study-1");
  // The text is valid JSON, but state 9 is not accepted. The count of 4 is set to show what
  // survives the fallback.
  execute("UPDATE ReviewCards SET fsrsCardData = '{\"state\":9}', reviewCount = 4 WHERE id = ?",
          {card.id.toStdString()});
  const QDateTime answeredAt = QDateTime::currentDateTime();
  const auto saved = run(controller->saveReviewResultAsync(ReviewDifficulty::normal, card.id, answeredAt));
  ASSERT_TRUE(saved.has_value());
  // Only the schedule starts afresh: state 1 and ten minutes, as for a first normal answer. The
  // review count goes on from 4 to 5.
  EXPECT_EQ(tk::json::parse(*saved->fsrsCardData)["state"], 1);
  EXPECT_EQ(saved->nextReviewTime, answeredAt.addSecs(600));
  EXPECT_EQ(saved->reviewCount, 5);
  EXPECT_TRUE(messages.contains("按新卡片安排"));
}

TEST_F(ReviewControllerTest, MembershipChangesKeepTheStoredCardCounts) {
  const ReviewCard first = addedCard("study-1");
  const ReviewCard second = addedCard("study-2");
  EXPECT_EQ(first.reviewSortIndex, 0);
  EXPECT_EQ(second.reviewSortIndex, 1);
  // Adding a member again succeeds but makes no second card, so the stored count stays at 2.
  addedCard("study-1");
  EXPECT_EQ(storedCardCount(group.id), 2);
  EXPECT_EQ(controller->getCurrentReviewGroupIdForStudySet(setId), group.id);

  const auto other = *run(controller->createReviewGroupAsync("other", 1, setId));
  ASSERT_TRUE(run(controller->addStudyCardToReviewGroupAsync(other.id, "study-1", setId)));
  // Works across groups: study-1 leaves both, so the first group goes from 2 to 1 and the other
  // from 1 to 0.
  ASSERT_TRUE(run(controller->deleteByStudyCardIdAsync("study-1", setId, nullptr)));
  EXPECT_EQ(storedCardCount(group.id), 1);
  EXPECT_EQ(storedCardCount(other.id), 0);

  // Removing a card that is not in the group counts as success and must leave the stored count
  // alone.
  EXPECT_TRUE(run(controller->removeStudyCardFromReviewGroupAsync(group.id, "not-a-member", setId)));
  EXPECT_TRUE(run(controller->removeStudyCardFromReviewGroupAsync(group.id, "study-2", setId)));
  EXPECT_EQ(storedCardCount(group.id), 0);
}

TEST_F(ReviewControllerTest, GroupsOfOtherSetsAreRefusedWithTheirMessages) {
  const QString otherSet = QUuid::createUuid().toString(QUuid::WithoutBraces);
  EXPECT_FALSE(run(controller->addStudyCardToReviewGroupAsync(group.id, "study-1", otherSet)));
  EXPECT_TRUE(messages.contains("Failed to add review membership. Group not found in study set."));
  EXPECT_FALSE(run(controller->deleteReviewGroupAsync(group.id, otherSet)));
  EXPECT_TRUE(messages.contains("删除复习组失败: Failed to delete review group. Group not found in study set."));
  // Deleted groups may remain as rows with isDeleted set, so only live ones are counted to show
  // that the refused delete changed nothing.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewCardGroups WHERE isDeleted = 0"), 1);
  // A name that differs from the present one only in outer spaces is accepted.
  EXPECT_TRUE(run(controller->renameReviewGroupAsync(group.id, "  group  ", setId)));
  EXPECT_FALSE(run(controller->renameReviewGroupAsync(group.id, "new", otherSet)));
}

TEST_F(ReviewControllerTest, ReorderingRefusesListsThatAreNotTheMembers) {
  const ReviewCard a = addedCard("a");
  const ReviewCard b = addedCard("b");
  const ReviewCard c = addedCard("c");
  const QString prefix = "重排复习卡片失败: Failed to reorder review cards for " + group.id;
  // Two ids for three members: refused because of the number alone.
  EXPECT_FALSE(run(controller->reorderReviewCardsInGroupAsync(group.id, {c.id, a.id})));
  EXPECT_TRUE(messages.contains(prefix + " because the card count changed."));
  // Three ids, so the number fits, but one is repeated and b is missing; comparing sizes alone
  // would let this through.
  EXPECT_FALSE(run(controller->reorderReviewCardsInGroupAsync(group.id, {c.id, a.id, a.id})));
  EXPECT_TRUE(messages.contains(prefix + " because the input ids do not match the group members."));
  // The blank id is dropped before the check, which leaves three ids in the wanted order.
  ASSERT_TRUE(run(controller->reorderReviewCardsInGroupAsync(group.id, {c.id, " ", a.id, b.id})));
  QStringList order;
  for (const auto& card : run(controller->getReviewCardsByGroupAsync(group.id))) order << card.studyCardId;
  EXPECT_EQ(order, QStringList({"c", "a", "b"}));
}

TEST_F(ReviewControllerTest, ASnapshotRestoresTheSameRowsAndCounts) {
  const ReviewCard card = addedCard("study-1");
  ASSERT_TRUE(run(controller->saveReviewResultAsync(ReviewDifficulty::hard, card.id, QDateTime::currentDateTime())));
  // Read after an answer, so the row carries a schedule and a review count. The comparison after
  // the restore covers every column, including the ids.
  const auto before = query("SELECT * FROM ReviewCards");
  const auto snapshot = run(controller->captureStudyCardReviewSnapshotAsync("study-1", setId));
  EXPECT_EQ(snapshot.records.size(), 1u);
  ASSERT_TRUE(run(controller->deleteByStudyCardIdAsync("study-1", setId, nullptr)));
  EXPECT_EQ(storedCardCount(group.id), 0);
  ASSERT_TRUE(run(controller->restoreStudyCardReviewSnapshotAsync(snapshot)));
  EXPECT_EQ(query("SELECT * FROM ReviewCards"), before);
  EXPECT_EQ(storedCardCount(group.id), 1);
  // A snapshot without cards or records has nothing to restore and still reports success.
  EXPECT_TRUE(run(controller->restoreStudyCardReviewSnapshotAsync({.studySetId = setId, .studyCardId = "x"})));
}

TEST_F(ReviewControllerTest, MembershipIsAnsweredOnlyForLoadedStudySets) {
  addedCard("study-1");
  // The card is already a member, yet the answer is false until the set has been loaded. False can
  // therefore also mean that the membership is not known.
  EXPECT_FALSE(controller->hasStudyCardReviewMembershipInGroup(group.id, "study-1", setId));
  run(controller->loadStudySetMembershipStatusAsync(setId));
  EXPECT_TRUE(controller->hasStudyCardReviewMembershipInGroup(group.id, "study-1", setId));
  EXPECT_FALSE(controller->hasStudyCardReviewMembershipInGroup(group.id, "study-2", setId));
}

TEST_F(ReviewControllerTest, HardDeletingAStudySetRemovesItsReviewDataWithoutTombstones) {
  const ReviewCard card = addedCard("study-1");
  ASSERT_TRUE(run(controller->saveReviewResultAsync(ReviewDifficulty::hard, card.id, QDateTime::currentDateTime())));
  run(controller->loadStudySetMembershipStatusAsync(setId));
  // Drops the changes noted while the data was set up, so whatever is found after the delete was
  // written by the delete itself.
  changes().clear();
  ASSERT_TRUE(run(controller->hardDeleteStudySetAsync(setId)));
  for (const char* table : {"ReviewCards", "ReviewRecords", "ReviewCardGroups"}) {
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table)), 0) << table;
  }
  EXPECT_TRUE(changes().empty());
  // The membership loaded above must go as well, or the controller would still report a card that
  // no longer exists.
  EXPECT_FALSE(controller->hasStudyCardReviewMembershipInGroup(group.id, "study-1", setId));
  // Deleting again finds nothing and still succeeds, so the call can be repeated.
  EXPECT_TRUE(run(controller->hardDeleteStudySetAsync(setId)));
}

TEST_F(ReviewControllerTest, SettingsArePublishedAndSavedAsOneModuleRow) {
  run(controller->setReviewIntensityAsync(ReviewIntensity::enhanced));
  // 59 s does not make a whole minute, and the hard interval reads 10 afterwards. The 90 s below
  // are rounded down to 1 minute.
  run(controller->setCustomReviewIntervalAsync(ReviewDifficulty::hard, std::chrono::seconds(59)));
  run(controller->setCustomReviewIntervalAsync(ReviewDifficulty::normal, std::chrono::seconds(90)));
  EXPECT_EQ(controller->settings.value().customReviewIntervals.hardIntervalMinutes(), 10);
  EXPECT_EQ(controller->settings.value().customReviewIntervals.normalIntervalMinutes(), 1);
  const auto rows = query("SELECT settingsData FROM ModuleSettings WHERE moduleName = 'reviewSettings'");
  // Three separate changes must end in one row, each save replacing the one before.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ReviewSettings::fromJsonString(tk::json::toText(rows.front()["settingsData"])),
            controller->settings.value());

  // A second controller shares no memory with the first, so the value it shows must have come from
  // the database.
  const auto fresh = std::make_shared<ReviewController>();
  run(fresh->_loadReviewSettingsAsync());
  EXPECT_EQ(fresh->settings.value().reviewIntensity, ReviewIntensity::enhanced);
}

TEST_F(ReviewControllerTest, TheCurrentGroupFallsBackToTheFirstLiveGroup) {
  const auto second = *run(controller->createReviewGroupAsync("second", 1, setId));
  // Creating a group makes it the current one, which is why deleting it below forces a new choice.
  EXPECT_EQ(controller->getCurrentReviewGroupIdForStudySet(setId), second.id);
  ASSERT_TRUE(run(controller->deleteReviewGroupAsync(second.id, setId)));
  const auto groups = run(controller->getReviewGroupsByStudySetAsync(setId));
  // The result is also remembered: the plain getter gives the same group afterwards. With an empty
  // list, the remembered choice is cleared.
  EXPECT_EQ(run(controller->resolveCurrentReviewGroupForStudySetAsync(setId, groups))->id, group.id);
  EXPECT_EQ(controller->getCurrentReviewGroupIdForStudySet(setId), group.id);
  EXPECT_FALSE(run(controller->resolveCurrentReviewGroupForStudySetAsync(setId, {})));
  EXPECT_EQ(controller->getCurrentReviewGroupIdForStudySet(setId), std::nullopt);
}

}  // namespace

namespace {

// Reuses the set and group of the base fixture. The study controller sits in the process-wide
// container and has to be taken out after each test.
class ReviewGroupListTest : public ReviewControllerTest {
 protected:
  void TearDown() override { tk::Container::instance().remove<StudyController>(true); }
};

TEST_F(ReviewGroupListTest, RowsComeFromActiveSetsWithTheirDueCounts) {
  const auto study = tk::Container::instance().put(std::make_shared<StudyController>());
  const QString trashedSet = QUuid::createUuid().toString(QUuid::WithoutBraces);
  ASSERT_TRUE(run(StudySetRepos().insertAsync({.id = trashedSet,
                                               .name = "gone",
                                               .dir = "",
                                               .ownerAccountId = "guest_local",
                                               .trashedAt = QDateTime::currentDateTime()},
                                              *database())));
  // This group and its card belong to a trashed set, so they must not show up in the items; only
  // the two groups of the active set may.
  const auto hidden = *run(controller->createReviewGroupAsync("hidden", 0, trashedSet));
  ASSERT_TRUE(run(controller->addStudyCardToReviewGroupAsync(hidden.id, "x", trashedSet)));
  addedCard("due");
  const ReviewCard later = addedCard("later");
  const QDateTime future = QDateTime::currentDateTime().addDays(3);
  // A new card is due at once. Moving this one three days ahead leaves one of two cards due, and
  // its time becomes the next due time.
  execute("UPDATE ReviewCards SET nextReviewTime = ? WHERE id = ?",
          {future.toMSecsSinceEpoch(), later.id.toStdString()});
  const auto second = *run(controller->createReviewGroupAsync("Alpha", 1, setId));
  // The sets were inserted straight through the repository, so the study controller has to reload
  // before the list can tell active sets from trashed ones.
  run(study->reloadForCurrentAccountAsync());

  run(controller->loadReviewGroupItemsAsync());
  const auto items = controller->reviewGroupItems.value();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Alpha");
  EXPECT_EQ(items[1].groupId, group.id);
  EXPECT_EQ(items[1].dueCount, 1);
  EXPECT_EQ(items[1].cardCount, 2);
  EXPECT_EQ(items[1].studySetName, QStringLiteral("set"));
  EXPECT_EQ(controller->nextDueTime.value(), future);
  EXPECT_TRUE(controller->statsSummary.value().has_value());

  run(controller->setSortOption(ReviewGroupSortOption::dueCardCountDesc));
  EXPECT_EQ(controller->displayedReviewGroupItems().front().groupId, group.id);
  // Neither group name contains these letters, but the name of their study set does, so both stay.
  // Case and outer spaces do not matter.
  controller->setSearchQuery("  SE ");
  EXPECT_EQ(controller->displayedReviewGroupItems().size(), 2u);
  // By due count the first group would lead, so finding Alpha in front shows that the search
  // removed it.
  controller->setSearchQuery("alp");
  EXPECT_EQ(controller->displayedReviewGroupItems().front().groupId, second.id);
}

// After each answer the published figures, which come from the kept
// ledger, equal a count of every row made afresh.
TEST_F(ReviewControllerTest, FiguresAfterAnswersEqualAFreshCountOfEveryRow) {
  const QDateTime now = QDateTime::currentDateTime();
  const ReviewCard full = addedCard("full");
  const ReviewCard fresh = addedCard("fresh");
  const ReviewCard due = addedCard("due");
  // Twenty kept answers, the oldest an easy one alone on its day.
  for (int i = 0; i < 20; ++i) {
    // Written directly, not through the controller, from 40 days back to 21 days back, so the load
    // below has to take these rows in.
    tk::test::insertRow("ReviewRecords", {{"id", QStringLiteral("old-%1").arg(i).toStdString()},
                                          {"reviewCardId", full.id.toStdString()},
                                          {"reviewedAt", now.addDays(-40 + i).toMSecsSinceEpoch()},
                                          {"difficulty", i == 0 ? 2 : 1}});
  }
  // Puts the cards full and fresh three days ahead, which leaves one card due.
  execute("UPDATE ReviewCards SET nextReviewTime = ? WHERE id <> ?",
          {now.addDays(3).toMSecsSinceEpoch(), due.id.toStdString()});
  // Gives the starting figures that the answers below are then added to.
  run(controller->loadReviewGroupItemsAsync());

  // A second apart, so that the order of the answers is certain.
  int answered = 0;
  const auto answer = [&](ReviewDifficulty difficulty, const ReviewCard& card) {
    ASSERT_TRUE(run(controller->saveReviewResultAsync(difficulty, card.id, now.addSecs(++answered))));
  };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"the twenty-first answer drops the oldest", [&] { answer(ReviewDifficulty::normal, full); }},
      {"a hard answer", [&] { answer(ReviewDifficulty::hard, fresh); }},
      {"the hard card overcome", [&] { answer(ReviewDifficulty::easy, fresh); }},
      {"an answer while a whole count runs",
       [&] {
         // The count begins with this call and is still pending while the answer is saved. It is
         // finished afterwards, and its result must not push the new answer out of the published
         // figures.
         auto count = controller->loadReviewStatsSummaryAsync();
         answer(ReviewDifficulty::easy, due);
         run(std::move(count));
       }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    const auto published = controller->statsSummary.value();
    ASSERT_TRUE(published.has_value());
    // A separate service object counts from the tables, independent of what the controller has
    // kept.
    ReviewStatsSummary counted = run(ReviewStatsService().loadSummaryAsync());
    // The two summaries are made at different moments, so the time is copied over before all other
    // fields are compared.
    counted.generatedAt = published->generatedAt;
    EXPECT_EQ(*published, counted);
  }
  const auto last = *controller->statsSummary.value();
  // The card fresh was answered hard and then easy, which makes the one conquered card.
  EXPECT_EQ(last.conqueredHardCount, 1);
  EXPECT_EQ(last.dueCount, 0);
  // Kept answers are 20 for full, 2 for fresh and 1 for due, 23 in all, and two of them are easy.
  // The oldest easy answer of full was dropped by its twenty-first; had it been kept, the ratio
  // would be 3 of 24.
  EXPECT_DOUBLE_EQ(last.masteryRatio, 2.0 / 23.0);
}

}  // namespace
