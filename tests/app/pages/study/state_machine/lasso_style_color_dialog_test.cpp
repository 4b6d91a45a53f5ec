/*
 * Checks a colour dialog laid over a window: where it opens, which colour it hands back and how it
 * looks in both themes. The placement checks are plain arithmetic; the other tests share a fixture
 * that shows a window and covers it with a dialog. They take the dialog's future, close the dialog
 * by button, tap or call, and read an optional colour, where empty means none was chosen.
 */
#include "pages/study/state_machine/lasso_style_color_dialog.h"

#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/ui/overlay_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(LassoStyleColorDialogPlacementTest, OpensRightOfThePanelNearTheTopAndInsideTheWindow) {
  EXPECT_EQ(LassoStyleColorDialog::leftBeside(100, 1280), 434) << "320 of the panel and 14 beside it";
  // Beside the panel would be 900 + 334 = 1234, too far right for a card 360 wide, so it is held
  // at 1280 - 360 - 12 = 908. In a window of 300 that bound is negative and the margin of 12 wins.
  EXPECT_EQ(LassoStyleColorDialog::leftBeside(900, 1280), 908);
  EXPECT_EQ(LassoStyleColorDialog::leftBeside(0, 300), 12);
  EXPECT_EQ(LassoStyleColorDialog::topBeside(300, 720), 24);
  EXPECT_EQ(LassoStyleColorDialog::topBeside(0, 720), 12);
}

class LassoStyleColorDialogTest : public ::testing::Test {
 protected:
  LassoStyleColorDialogTest() {
    window.resize(1000, 700);
    overlays = new tk::OverlayHost(window);
    window.show();
  }

  LassoStyleColorDialog* open(QColor color) {
    auto* dialog = new LassoStyleColorDialog(&window, color, QPointF(200, 300));
    tk::OverlayHost::coverWindow(window, dialog);
    return dialog;
  }

  // Runs the event loop for up to five seconds until the future finishes. It uses EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  static std::optional<QColor> resultOf(const QFuture<std::optional<QColor>>& future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
    return future.result();
  }

  QWidget window;
  tk::OverlayHost* overlays = nullptr;
};

TEST_F(LassoStyleColorDialogTest, ConfirmingUnchangedGivesTheStartingColourAndTheHexFieldSetsAnOpaqueOne) {
  LassoStyleColorDialog* dialog = open(QColor::fromRgba(0xFF238FF2));
  EXPECT_EQ(dialog->card().width(), 360);
  EXPECT_TRUE(dialog->findChild<QLabel*>("lasso_color_values")->text().contains("R 35  G 143  B 242"));
  auto future = dialog->result();
  QTest::mouseClick(dialog->findChild<QPushButton*>("lasso_color_confirm"), Qt::LeftButton);
  EXPECT_EQ(resultOf(future)->rgba(), 0xFF238FF2u);

  dialog = open(QColor::fromRgba(0xFF238FF2));
  future = dialog->result();
  dialog->hexField().setText("80E84855");
  // Setting the text from code does not emit this signal, so the test raises it by name as the end
  // of typing would.
  QMetaObject::invokeMethod(&dialog->hexField(), "editingFinished");
  EXPECT_EQ(dialog->pendingColor().rgba(), 0xFFE84855u) << "no opacity of its own";
  dialog->confirm();
  EXPECT_EQ(resultOf(future)->rgba(), 0xFFE84855u);
}

TEST_F(LassoStyleColorDialogTest, ATapBesideTheDialogAndCancelGiveNoColour) {
  LassoStyleColorDialog* dialog = open(Qt::red);
  const QFuture<std::optional<QColor>> beside = dialog->result();
  QTest::mousePress(dialog, Qt::LeftButton, {}, QPoint(20, 600));
  EXPECT_FALSE(resultOf(beside).has_value());
  dialog = open(Qt::red);
  const QFuture<std::optional<QColor>> cancelled = dialog->result();
  QTest::mouseClick(dialog->findChild<QPushButton*>("lasso_color_cancel"), Qt::LeftButton);
  EXPECT_FALSE(resultOf(cancelled).has_value());
  dialog->closeDialog(Qt::blue);
  EXPECT_FALSE(cancelled.result().has_value()) << "the result completes once";
}

TEST_F(LassoStyleColorDialogTest, IsShownInBothThemes) {
  for (const bool dark : {false, true}) {
    AppTheme::apply(window, dark);
    LassoStyleColorDialog* dialog = open(QColor::fromRgba(0xFF19A974));
    QTest::qWait(0);
    const QImage shot = tk::test::screenshot(window, dark ? "lasso_style_color_dialog_dark" : "lasso_style_color_dialog");
    // Widget geometry is in logical pixels and the image in device pixels, so both sample points
    // are scaled.
    const QPoint inside = dialog->card().geometry().center() * shot.devicePixelRatio();
    EXPECT_NE(shot.pixel(inside), shot.pixel(QPoint(5, 5) * shot.devicePixelRatio()));
    dialog->closeDialog();
  }
}

}  // namespace
