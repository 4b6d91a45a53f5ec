/*
 * Checks how review records, groups, cards and objects are read from maps that are incomplete or
 * hold odd values. Absent counters and dates get defaults, but a record without a difficulty is
 * refused with a fixed message. Values outside an enum throw in all the models that are tested for
 * them.
 */
#include "database/models/review_card.h"
#include "database/models/review_card_group.h"
#include "database/models/review_object.h"
#include "database/models/review_record.h"

#include <gtest/gtest.h>

namespace {

using tk::Json;

TEST(ReviewRecord, DifficultyIsCheckedFirst) {
  // The first map also has a numeric id and lacks other keys, yet the error must name the
  // difficulty, so that check has to come before the other fields are read. The second shows that
  // null counts as missing.
  for (const Json& map :
       {Json{{"id", 1}}, Json{{"id", "r"}, {"reviewCardId", "c"}, {"reviewedAt", 1}, {"difficulty", nullptr}}}) {
    try {
      ReviewRecord::fromMap(map);
      FAIL() << map.dump();
    } catch (const std::invalid_argument& error) {
      // Only std::invalid_argument is caught; an exception of another type leaves the test body
      // and fails the test.
      EXPECT_STREQ(error.what(), "Review difficulty is required");
    }
  }
  const ReviewRecord record{.id = "r",
                            .reviewCardId = "c",
                            .reviewedAt = QDateTime::fromMSecsSinceEpoch(7),
                            .difficulty = ReviewDifficulty::easy};
  EXPECT_EQ(record.toMap().dump(), R"({"id":"r","reviewCardId":"c","reviewedAt":7,"difficulty":2})");
  EXPECT_EQ(ReviewRecord::fromMap(record.toMap()).toMap(), record.toMap());
  auto bad = record.toMap();
  bad["difficulty"] = 3;
  EXPECT_ANY_THROW(ReviewRecord::fromMap(bad));
}

TEST(ReviewCardGroup, DefaultsOnRead) {
  // The sort index, card count and last review time are left out on purpose of the defaults below,
  // and isDeleted is 2, which does not count as deleted.
  const Json map{{"id", "g"}, {"studySetId", "s"}, {"name", "n"}, {"creationTime", 5}, {"isDeleted", 2}};
  const auto group = ReviewCardGroup::fromMap(map);
  EXPECT_EQ(group.sortIndex, 0);
  EXPECT_EQ(group.cardCount, 0);
  EXPECT_FALSE(group.isDeleted);
  EXPECT_EQ(group.lastReviewTime, std::nullopt);
  // The group's own map is the starting point, because the one above lacks the keys that toMap
  // fills in.
  EXPECT_EQ(ReviewCardGroup::fromMap(group.toMap()).toMap(), group.toMap());
}

TEST(ReviewCard, DefaultsAndOpaqueSchedulerState) {
  // fsrsCardData has to come back as the same string; its content is not interpreted here.
  const Json map{{"id", "c"},
                 {"groupId", "g"},
                 {"studySetId", "s"},
                 {"studyCardId", "d"},
                 {"creationTime", 1},
                 {"updatedTime", 2},
                 {"fsrsCardData", R"({"due":"x"})"},
                 {"lastDifficulty", 1}};
  const auto card = ReviewCard::fromMap(map);
  EXPECT_EQ(card.reviewSortIndex, 0);
  EXPECT_EQ(card.reviewCount, 0);
  EXPECT_EQ(card.lastDifficulty, ReviewDifficulty::normal);
  EXPECT_EQ(card.fsrsCardData, QString(R"({"due":"x"})"));
  EXPECT_EQ(ReviewCard::fromMap(card.toMap()).toMap(), card.toMap());
  auto bad = map;
  bad["lastDifficulty"] = 5;
  EXPECT_ANY_THROW(ReviewCard::fromMap(bad));
  bad = map;
  // The key may be absent, as the first read shows, but a text in place of a time is an error.
  bad["nextReviewTime"] = "soon";
  EXPECT_ANY_THROW(ReviewCard::fromMap(bad));
}

TEST(ReviewObject, NumbersAndUnitVersionOnRead) {
  const ReviewObject object{.id = "o",
                            .studySetId = "s",
                            .reviewCardId = "c",
                            .side = ReviewCardSide::answer,
                            .type = ReviewObjectType::picture,
                            .data = "review/a.png"};
  auto map = object.toMap();
  // An integer is accepted for a real field and read as 3.0.
  map["offsetX"] = 3;
  map.erase("coordinateUnitVersion");
  const auto read = ReviewObject::fromMap(map);
  EXPECT_EQ(read.offsetX, 3.0);
  EXPECT_EQ(read.coordinateUnitVersion, 0);
  EXPECT_EQ(read.resolvePicturePath("/d/s"), QString("/d/s/review/a.png"));
  // An absolute path outside the study set still reads as data and gives no path only when it is
  // resolved. The throw below therefore comes from the side value alone.
  map["data"] = "/home/user/.ssh/id_rsa";
  EXPECT_EQ(ReviewObject::fromMap(map).resolvePicturePath("/d/s"), std::nullopt);
  map["side"] = 2;
  EXPECT_ANY_THROW(ReviewObject::fromMap(map));
}

}  // namespace
