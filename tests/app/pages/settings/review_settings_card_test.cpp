/*
 * Drives the card for custom review intervals the way a user does and checks both what a row shows
 * and what the controller holds. Text typed into a row is committed with Return, converted from
 * the row's unit and kept as a duration, which the fixture reads back in minutes. Accepted changes
 * are awaited, because they may arrive after the key press.
 */
#include "pages/settings/review_settings_card.h"

#include "../../database/repos_test_fixture.h"
#include "controllers/review_controller.h"
#include "pages/settings/custom_review_interval_row.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tk::test::eventually;
using tk::test::run;

class ReviewSettingsCardTest : public ReposTest {
 protected:
  void SetUp() override {
    // The custom intensity is in force before the card is built, so the card starts out with it.
    run(controller->setReviewIntensityAsync(ReviewIntensity::custom));
    card = std::make_unique<ReviewSettingsCard>(controller, false);
    card->resize(560, 600);
    card->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
  }
  qint64 stored(ReviewDifficulty difficulty) const {
    return std::chrono::duration_cast<std::chrono::minutes>(
               controller->settings.value().customReviewIntervals.durationForDifficulty(difficulty))
        .count();
  }
  // Types the text into the row's field and presses the done key.
  void enter(CustomReviewIntervalRow& row, const QString& text) {
    row.field()->setFocus();
    // With the old number selected, the first key replaces it. Otherwise typing 36 into a field
    // holding 2 would add to the 2.
    row.field()->selectAll();
    QTest::keyClicks(row.field(), text);
    QTest::keyClick(row.field(), Qt::Key_Return);
  }

  // Members are destroyed in reverse order: the card goes first, then the controller, and the
  // preferences last.
  tk::test::ScopedPreferences preferences;
  std::shared_ptr<ReviewController> controller = std::make_shared<ReviewController>();
  std::unique_ptr<ReviewSettingsCard> card;
};

// A row uses the largest unit that divides the time evenly: 2880 minutes show as 2 days, not 48
// hours, while 10 minutes cannot fill an hour.
TEST_F(ReviewSettingsCardTest, TheDefaultIntervalsShowInTheirLargestWholeUnit) {
  CustomReviewIntervalRow& hard = *card->intervalRow(ReviewDifficulty::hard);
  CustomReviewIntervalRow& normal = *card->intervalRow(ReviewDifficulty::normal);
  EXPECT_EQ(hard.field()->text() + hard.unitBox()->currentText(), "10分钟");
  EXPECT_EQ(normal.field()->text() + normal.unitBox()->currentText(), "2天");
  EXPECT_EQ(card->intervalRow(ReviewDifficulty::easy)->field()->text(), "5");
  EXPECT_EQ(hard.field()->objectName(), "custom_review_interval_hard_input");
}

TEST_F(ReviewSettingsCardTest, HoursAreStoredAsMinutesAndTheUnitChangeKeepsTheNumber) {
  CustomReviewIntervalRow& normal = *card->intervalRow(ReviewDifficulty::normal);
  normal._changeUnit(CustomReviewIntervalRow::Unit::hour);
  // The number 2 stays and only its unit changes, so 2 days become 2 hours, or 120 minutes, rather
  // than 48 hours.
  ASSERT_TRUE(eventually([&] { return stored(ReviewDifficulty::normal) == 120; }, "2 taken as hours"));
  enter(normal, "36");
  ASSERT_TRUE(eventually([&] { return stored(ReviewDifficulty::normal) == 2160; }, "36 hours"));
  card->setFocus();
  // 36 hours are 2160 minutes, one and a half days, so hours remain the largest whole unit.
  EXPECT_EQ(normal.field()->text() + normal.unitBox()->currentText(), "36小时");
}

TEST_F(ReviewSettingsCardTest, ZeroEmptyAndMoreThan3650DaysAreRefusedAndTheStoredValueComesBack) {
  CustomReviewIntervalRow& easy = *card->intervalRow(ReviewDifficulty::easy);
  for (const char* refused : {"0", "", "3651", "99999999999999999999999"}) {
    enter(easy, refused);
    EXPECT_EQ(easy.field()->text(), "5") << refused;
    // 5 days are 5 * 1440 = 7200 minutes.
    EXPECT_EQ(stored(ReviewDifficulty::easy), 7200) << refused;
  }
  enter(easy, "3650");
  // The limit is inclusive: 3650 days are accepted and 3651 are not.
  ASSERT_TRUE(eventually([&] { return stored(ReviewDifficulty::easy) == 3650 * 1440; }, "the cap itself"));
  easy.field()->clear();
  // No Return follows, so this tests only the field's filter, which drops the letter as it is
  // typed.
  QTest::keyClicks(easy.field(), "1a2");
  EXPECT_EQ(easy.field()->text(), "12") << "digits only";
}

}  // namespace
