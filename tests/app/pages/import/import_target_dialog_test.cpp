/*
 * Runs the import target dialog over a real window and checks what it shows and which answer comes
 * back. The fixture owns the window and the overlay host; answerOf builds the dialog with sorted
 * study sets, starts it as a coroutine, lets the test's callback act on the widgets and then turns
 * the event loop until the answer arrives. Callbacks find widgets by object name, so renaming one
 * in the dialog breaks these tests. Pictures are taken along the way in the light and the dark
 * theme.
 */
#include "pages/import/import_target_dialog.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/ui/overlay_host.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>

namespace {

using TargetAnswer = ImportTargetDialog::Answer;

// Takes the task by value so that it lives in the coroutine frame across the suspension. The outer
// optional stays empty until the dialog has answered, which tells "still open" from "closed
// without a choice".
QCoro::Task<> keepTarget(QCoro::Task<TargetAnswer> task, std::optional<TargetAnswer>* answer) { *answer = co_await std::move(task); }

StudySet studySet(const QString& name, int daysAgo, bool isProtected = false) {
  StudySet set;
  // The age in days is padded to twelve digits, so 5 ends the id in 000000000005. Sets of the same
  // age would share an id.
  set.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(daysAgo, 12, 10, QLatin1Char('0'));
  set.name = name;
  set.isProtected = isProtected;
  set.lastOpenTime = QDateTime::currentDateTime().addDays(-daysAgo);
  return set;
}

class ImportTargetDialogTest : public ::testing::Test {
 protected:
  ImportTargetDialogTest() : host(window) {
    AppTheme::apply(window, false);
    window.resize(800, 760);
    window.show();
  }

  // Shows the dialog over the window, lets `act` answer it, gives the answer.
  TargetAnswer answerOf(std::vector<StudySet> sets, const std::function<void(ImportTargetDialog&)>& act) {
    auto* dialog = new ImportTargetDialog(QStringLiteral("讲义.pdf"), ImportTargetDialog::sortedForChoice(sets), {},
                                          &window);
    std::optional<TargetAnswer> answer;
    auto waiting = keepTarget(ImportTargetDialog::ModalCardDialog::showAsync(host, dialog), &answer);
    QCoreApplication::processEvents();
    act(*dialog);
    // Gives the answer up to 100 rounds of events and stops as soon as it is there, so a dialog
    // that never closes fails the check below instead of hanging.
    for (int turn = 0; turn < 100 && !answer; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::nullopt);
  }

  static std::vector<QAbstractButton*> tiles(ImportTargetDialog& dialog) {
    std::vector<QAbstractButton*> found;
    for (QAbstractButton* tile : dialog.findChildren<QAbstractButton*>("studySetTile")) found.push_back(tile);
    return found;
  }

  // Must stay declared before the host, which is constructed from it.
  QWidget window;
  tk::OverlayHost host;
};

TEST_F(ImportTargetDialogTest, WithoutStudySetsOnlyTheCreateChoiceAndTheHintShow) {
  const TargetAnswer answer = answerOf({}, [](ImportTargetDialog& dialog) {
    EXPECT_TRUE(tiles(dialog).empty());
    auto* hint = dialog.findChild<QLabel*>("emptyTargetHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "当前没有可添加的学习集");
    EXPECT_EQ(dialog.findChild<QLabel*>("dialogTitle")->text(), "导入 PDF");
    EXPECT_EQ(dialog.findChild<QLabel*>("displayName")->text(), "讲义.pdf");
    dialog.findChild<QAbstractButton*>("createStudySetTile")->click();
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ExternalPdfImportTargetKind::createNewStudySet);
  EXPECT_FALSE(answer->studySet);
}

TEST_F(ImportTargetDialogTest, TheMostRecentlyOpenedSetComesFirstAndATapChoosesIt) {
  const std::vector<StudySet> sets = {studySet("线性代数", 5), studySet("考研英语", 1, true), studySet("数据结构", 3)};
  const TargetAnswer answer = answerOf(sets, [](ImportTargetDialog& dialog) {
    const auto shown = tiles(dialog);
    ASSERT_EQ(shown.size(), 3u);
    QStringList names;
    for (QAbstractButton* tile : shown) names << tile->findChild<QLabel*>("studySetName")->text();
    // The sets were opened 5, 1 and 3 days ago, so the expected order is 1, 3, 5.
    EXPECT_EQ(names, (QStringList{"考研英语", "数据结构", "线性代数"}));
    QStringList subtitles;
    for (QLabel* label : shown[0]->findChildren<QLabel*>()) subtitles << label->text();
    EXPECT_TRUE(subtitles.contains("已加密，选择后会继续校验密码"));
    tk::test::screenshot(*dialog.window(), "import_target_dialog");
    // The second tile is the set opened 3 days ago; taking one that is not first shows that the
    // click decides the answer.
    shown[1]->click();
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ExternalPdfImportTargetKind::addToExistingStudySet);
  ASSERT_TRUE(answer->studySet);
  EXPECT_EQ(answer->studySet->name, "数据结构");
}

TEST_F(ImportTargetDialogTest, TheCloseButtonChoosesNothing) {
  EXPECT_EQ(answerOf({studySet("a", 1)},
                     [](ImportTargetDialog& dialog) { dialog.findChild<QToolButton*>("closeButton")->click(); }),
            std::nullopt);
}

TEST_F(ImportTargetDialogTest, TheDarkThemeKeepsTheCardReadable) {
  AppTheme::apply(window, true);
  answerOf({studySet("考研英语", 1, true), studySet("数据结构", 3)}, [](ImportTargetDialog& dialog) {
    const QImage shot = tk::test::screenshot(*dialog.window(), "import_target_dialog_dark");
    QWidget* card = dialog.findChild<QWidget*>("importTargetCard");
    const QPoint inside = card->mapTo(dialog.window(), QPoint(card->width() / 2, 4));
    // The sampled point lies 4 pixels below the card's top edge, halfway across. Grey runs from 0
    // to 255, so a value below 80 means a dark card.
    EXPECT_LT(qGray(shot.pixel(inside)), 80);
    // The dialog has to be closed here, or answerOf would report a missing answer.
    dialog.close(std::nullopt);
  });
}

}  // namespace
