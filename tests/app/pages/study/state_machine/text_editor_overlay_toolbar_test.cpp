// Where the in-place text editor puts its style toolbar: beside the box,
// wherever on the page the box lies and however far it grows.
#include "pages/study/state_machine/text_editor_overlay.h"

#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/style_toolbar.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TextEditorOverlayToolbarTest : public ::testing::Test {
 protected:
  // The page must be exposed before boxes are placed on it. The check is here and not in a
  // constructor, where a fatal assertion cannot be used.
  void SetUp() override {
    page.resize(900, 640);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  }

  TextEditorOverlay& open(QPointF boxTopLeft, double zoom = 1) {
    controller = std::make_shared<TextEditorController>(TextEditorController::defaultStyle());
    overlay = std::make_unique<TextEditorOverlay>(
        page, controller,
        TextEditorOverlay::Options{.topLeft = page.mapToGlobal(boxTopLeft), .size = QSizeF(200, 24), .zoom = zoom});
    return *overlay;
  }

  // The box with its frame on the page, from its corners.
  QRect boxOnPage() const {
    // The fallback is the size that open gives the box, used while no edited size is known. Two
    // corners are enough because these boxes are not turned, and the result is rounded outwards so
    // that it covers the whole frame.
    const QSizeF size = controller->editedSize().value_or(QSizeF(200, 24));
    const QRectF box(overlay->boxToWidget(QPointF()), overlay->boxToWidget(QPointF(size.width(), size.height())));
    const double pad = TextEditorOverlay::resizeFrameInset;
    return box.adjusted(-pad, -pad, pad, pad).toAlignedRect();
  }

  // Looks the toolbar up afresh each time, as open replaces the overlay. A toolbar must exist,
  // since the pointer is used at once.
  QRect bar() const { return overlay->findChild<StyleToolbar*>()->geometry(); }

  QWidget page;
  std::shared_ptr<TextEditorController> controller;
  std::unique_ptr<TextEditorOverlay> overlay;
};

TEST_F(TextEditorOverlayToolbarTest, TheStyleToolbarLiesBelowTheBoxOrAboveItWhereThereIsNoRoomBelow) {
  struct Case {
    QPointF topLeft;
    double zoom;
    bool below;
  };
  // On the 900 by 640 page, a box from 560 ends at 584 and leaves too little room below. The one
  // at 700 with zoom 2 is 400 pixels wide and runs past the right edge, yet its toolbar must stay
  // on the page.
  for (const Case& c : {Case{{350, 80}, 1, true}, Case{{350, 560}, 1, false}, Case{{20, 590}, 1, false},
                        Case{{700, 300}, 2, true}, Case{{350, 0}, 1, true}}) {
    open(c.topLeft, c.zoom);
    const QRect box = boxOnPage();
    EXPECT_FALSE(bar().intersects(box)) << c.topLeft.x() << "," << c.topLeft.y();
    EXPECT_EQ(bar().top() > box.bottom(), c.below) << c.topLeft.x() << "," << c.topLeft.y();
    EXPECT_TRUE(page.rect().contains(bar())) << c.topLeft.x() << "," << c.topLeft.y();
  }
}

TEST_F(TextEditorOverlayToolbarTest, ABoxThatGrowsWithItsTextPushesTheToolbarAheadOfIt) {
  open({350, 300});
  for (int line = 0; line < 6; ++line) {
    // Each text ends in a line break, so the box grows by a line every time, and the toolbar may
    // move only once events are processed.
    controller->insertText(QStringLiteral("第%1行的文字\n").arg(line));
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar().intersects(boxOnPage())) << "line " << line;
  }
  // Shows that the box really grew, without which the checks in the loop would say little.
  EXPECT_GT(boxOnPage().height(), 100);
}

}  // namespace
