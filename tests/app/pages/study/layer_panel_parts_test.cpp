/*
 * Checks the smaller parts of the study page: the layer menu and thumbnails, the study timer's
 * overlay, setup dialog and wheel, and the divider that resizes the page. Rules that need no
 * window are called directly with numbers. Drawn parts are painted into an image and judged by
 * single pixels, and moving parts are sent events and then watched until they settle. The suites
 * do not build on each other, so a test sets up what it needs by itself.
 */
#include "pages/study/layer_menu.h"
#include "pages/study/layer_thumbnail_painter.h"
#include "pages/study/study_detail_message_dialog.h"
#include "pages/study/study_detail_resize_divider.h"
#include "pages/study/study_timer_overlay.h"
#include "pages/study/study_timer_setup_dialog.h"
#include "pages/study/study_timer_wheel_picker.h"

#include "support/eventually.h"
#include "support/screenshot.h"
#include "support/test_strokes.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

TEST(LayerMenuTest, ItemsFollowWhatTheLayerAllows) {
  using A = LayerMenuAction;
  // below says whether there is a layer underneath, and canMerge whether that layer can take the
  // merge. The items are compared in order, so a moved entry fails as well.
  struct Case {
    const char* what;
    bool locked, below, canMerge, canDelete;
    std::vector<std::pair<A, bool>> items;
  };
  // Without a layer below, the merge entry is missing altogether; with one that cannot take the
  // merge it is there but disabled. In the last case the lock wins over canDelete and disables
  // everything.
  const Case cases[] = {
      {"the only layer", false, false, false, false, {{A::rename, true}, {A::clear, true}, {A::remove, false}}},
      {"above a locked layer", false, true, false, true,
       {{A::rename, true}, {A::mergeDown, false}, {A::clear, true}, {A::remove, true}}},
      {"a locked layer", true, true, false, true,
       {{A::rename, false}, {A::mergeDown, false}, {A::clear, false}, {A::remove, false}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<A, bool>> items;
    for (const auto& item : LayerMenu::itemsFor(c.locked, c.below, c.canMerge, c.canDelete)) {
      items.emplace_back(item.action, item.enabled);
    }
    EXPECT_EQ(items, c.items) << c.what;
  }
}

TEST(LayerMenuTest, TheMenuStaysInsideTheWindow) {
  const QSize window(1000, 700);
  // The menu normally starts at the button's left edge, 4 px under it: 100 + 28 + 4 = 132. Here it
  // would run out on the right, so it is moved left to 768. The next case starts at 2 and is moved
  // right to the margin of 12.
  EXPECT_EQ(LayerMenu::placement(QRect(960, 100, 28, 28), window, true), QPoint(768, 132));
  EXPECT_EQ(LayerMenu::placement(QRect(2, 100, 28, 28), window, false), QPoint(12, 132));
  // Below the button the menu, 184 px high, would end at 600 + 28 + 4 + 184 = 816, past the
  // window's 700.
  EXPECT_EQ(LayerMenu::placement(QRect(300, 600, 28, 28), window, true), QPoint(300, 600 - 184 - 4))
      << "near the bottom it opens above the button";
}

class LayerThumbnailPainterTest : public ::testing::Test {
 protected:
  // Makes a new painter on each call, so it shows what the test has put in the bundle by then. The
  // image starts transparent, so every colour found in it was painted.
  QImage paint(std::optional<qint64> page) {
    QImage image(LayerThumbnailPainter::size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LayerThumbnailPainter(bundle, page).paint(painter, image.size());
    return image;
  }
  DocumentLayerObjects bundle;
};

TEST_F(LayerThumbnailPainterTest, WithoutContentOnThePageOnlyTheCheckerboardShows) {
  bundle.strokes.push_back(tk::test::makeStroke({.pageNumber = 2}));
  // The stroke is on page 2, so neither no page at all nor page 1 has anything to show.
  for (const auto page : {std::optional<qint64>(), std::optional<qint64>(1)}) {
    const QImage image = paint(page);
    // The two points lie in squares of different colour, which shows the pattern and not just a
    // plain fill.
    EXPECT_EQ(image.pixel(1, 1), QColor(0xFFE8ECF4).rgba());
    EXPECT_EQ(image.pixel(9, 1), QColor(0xFFF7F8FB).rgba());
  }
}

TEST_F(LayerThumbnailPainterTest, SmallObjectsCountAtTheirMinimumButPaintAtTheirSize) {
  // The offset is the object's centre. At 4 units wide it is counted as 12, so its bounds start at
  // 50 - 6 = 44.
  auto object = TextOrPictureInfo::fromData(
      {.id = "t", .filePathName = "d", .layerId = "l", .pageNumber = 1, .type = EDrawType::picture, .data = "p.png",
       .offsetX = 50, .offsetY = 50, .width = 4, .height = 4});
  bundle.objects.push_back(object);
  const LayerThumbnailPainter painter(bundle, 1);
  EXPECT_EQ(painter.contentBounds(), QRectF(44, 44, 12, 12));
  // Box 44 x 44 after the margins; scale min(48/44, 32/44): the 4-unit card
  // is under 3 px wide around the centre.
  const QImage image = paint(1);
  EXPECT_NE(image.pixel(29, 21), QColor(0xFFF7F8FB).rgba()) << "the card is at the centre";
  // This point is 12 px right of the centre, well outside a card under 3 px wide, so the
  // checkerboard shows through.
  EXPECT_EQ(image.pixel(41, 21), QColor(0xFFF7F8FB).rgba()) << "and drawn at its own size";
}

TEST_F(LayerThumbnailPainterTest, TheLaterChangePaintsOnTop) {
  auto early = TextOrPictureInfo::fromData({.id = "p", .filePathName = "d", .layerId = "l", .pageNumber = 1,
                                            .type = EDrawType::picture, .data = "p.png", .offsetX = 50,
                                            .offsetY = 50, .width = 40, .height = 40});
  auto late = TextOrPictureInfo::fromData({.id = "t", .filePathName = "d", .layerId = "l", .pageNumber = 1,
                                           .type = EDrawType::text, .data = "[]", .offsetX = 50, .offsetY = 50, .width = 40,
                                           .height = 40});
  early.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1000);
  late.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(2000);
  // The newer card is put first on purpose. Painting in list order would leave the older picture
  // on top, so the update time has to decide.
  bundle.objects = {late, early};
  EXPECT_EQ(paint(1).pixel(24, 14), QColor(0xFFE7EFFF).rgba()) << "the text card was changed last";
}

TEST(StudyTimerOverlayTest, TimeIsShownAsHoursMinutesAndSeconds) {
  EXPECT_EQ(StudyTimerOverlay::_formatDuration(0ms), "00:00:00");
  // The 999 ms are dropped and not rounded up to a tenth second.
  EXPECT_EQ(StudyTimerOverlay::_formatDuration(2h + 5min + 9s + 999ms), "02:05:09");
  // Hours do not wrap into days and may take more than two digits.
  EXPECT_EQ(StudyTimerOverlay::_formatDuration(100h), "100:00:00");
}

TEST(StudyTimerOverlayTest, ThePanelKeepsItsRelativePlaceWhenThePageIsResized) {
  QWidget page;
  page.resize(1000, 600);
  StudyTimerController controller;
  StudyTimerOverlay overlay(page, controller, [] {});
  // The panel is 200 x 38 and keeps 8 px from the edges. It starts at the right edge, x 792, and
  // 0.16 down the free height: 600 - 8 - 38 - 8 = 546, times 0.16 is 87.36, plus 8 is cut to 95.
  EXPECT_EQ(overlay.placeIn(page.size()), QRect(1000 - 8 - 200, int(8 + 0.16 * (600 - 8 - 38 - 8)), 200, 38));
  // A drag far past the edge is held at the edge, so the stored fraction is 0 and not negative.
  overlay.endDrag(page.size(), QPointF(-5000, 0));
  EXPECT_EQ(overlay.horizontalFraction(), 0);
  EXPECT_EQ(overlay.placeIn(QSize(1600, 600)).left(), 8) << "dragged to the left edge, it stays there";
  // With a page 150 px wide, 150 - 8 - 200 - 8 is below zero. There is no width to take a fraction
  // of, and the result is 0.
  overlay.endDrag(QSize(150, 600), QPointF(30, 0));
  EXPECT_EQ(overlay.horizontalFraction(), 0) << "no free width";
}

TEST(StudyTimerSetupDialogTest, StartsFromTheLastSetupAndRefusesAnEmptyCountdown) {
  struct Case {
    StudyTimerMode mode;
    std::chrono::milliseconds duration;
    int hours, minutes, seconds;
  };
  // A countdown comes back as it was set, split into the three wheels. A stopwatch has no duration
  // to restore, so the wheels offer 30 minutes.
  for (const Case& c : {Case{StudyTimerMode::countdown, 2h + 5min + 9s, 2, 5, 9},
                        Case{StudyTimerMode::stopwatch, 0ms, 0, 30, 0}}) {
    StudyTimerSetupDialog dialog(nullptr, c.mode, c.duration);
    // Saves pictures of the dialog at both pixel ratios when the variable names a folder. The
    // checks below do not depend on it.
    if (const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR"); !directory.isEmpty()) {
      for (const int dpr : {1, 2}) {
        QImage image(dialog.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        dialog.render(&image);
        image.save(QStringLiteral("%1/timer_setup_%2_dpr%3.png").arg(directory).arg(int(c.mode)).arg(dpr));
      }
    }
    EXPECT_EQ(dialog.findChild<StudyTimerWheelPicker*>("study_timer_hours")->value(), c.hours);
    EXPECT_EQ(dialog.findChild<StudyTimerWheelPicker*>("study_timer_minutes")->value(), c.minutes);
    EXPECT_EQ(dialog.findChild<StudyTimerWheelPicker*>("study_timer_seconds")->value(), c.seconds);
  }
  // One second is the smallest duration the wheels can show, so turning the seconds to 0 leaves an
  // empty countdown and disables the add button. A stopwatch needs no duration, so changing the
  // mode enables it again.
  StudyTimerSetupDialog dialog(nullptr, StudyTimerMode::countdown, 1s);
  dialog.findChild<StudyTimerWheelPicker*>("study_timer_seconds")->setValue(0);
  EXPECT_FALSE(dialog.findChild<QPushButton*>("study_timer_add")->isEnabled());
  dialog.setMode(StudyTimerMode::stopwatch);
  EXPECT_TRUE(dialog.findChild<QPushButton*>("study_timer_add")->isEnabled());
}

TEST(StudyTimerSetupDialogTest, FollowsTheThemeOfTheShellItOpensOver) {
  for (const bool dark : {false, true}) {
    QWidget shell;
    AppTheme::apply(shell, dark);
    // The theme is set on the shell and the dialog opens over a child of it, so the dialog has to
    // find the theme further up.
    QWidget page(&shell);
    StudyTimerSetupDialog dialog(&page, StudyTimerMode::countdown, 30min);
    // The stopwatch side must be chosen, because its segment and its value are among the parts
    // measured below.
    dialog.setMode(StudyTimerMode::stopwatch);
    const QImage image = tk::test::screenshot(dialog, dark ? "timer_setup_dark" : "timer_setup_light");
    EXPECT_EQ(AppTheme::isDark(dialog.palette()), dark);
    // Reads one pixel 3 px below the middle of the part's top edge, in the dialog's coordinates,
    // to get the part's surface colour.
    const auto lightness = [&](const char* name) {
      const auto* part = dialog.findChild<QWidget*>(name);
      return QColor(image.pixel(part->mapTo(&dialog, QPoint(part->width() / 2, 3)))).lightnessF();
    };
    for (const char* part : {"study_timer_mode_stopwatch", "stopwatch_value", "study_timer_cancel"}) {
      EXPECT_EQ(lightness(part) < 0.5, dark) << part << (dark ? " stays light in the dark theme" : " is dark");
    }
    const auto* title = dialog.findChild<QLabel*>("study_timer_title");
    const QRect titleBox(title->mapTo(&dialog, QPoint(0, 0)), title->size());
    // Keeps the strongest pixel in the title's box: the lightest one in the dark theme, the
    // darkest one in the light theme. A title in the colour of its surface would stay far below
    // 0.7.
    double contrast = 0;
    for (int y = titleBox.top(); y <= titleBox.bottom(); ++y) {
      for (int x = titleBox.left(); x <= titleBox.right(); ++x) {
        const double lightness = QColor(image.pixel(x, y)).lightnessF();
        contrast = std::max(contrast, dark ? lightness : 1 - lightness);
      }
    }
    EXPECT_GT(contrast, 0.7) << "the title reads on the surface";
    StudyDetailMessageDialog closing(&page, QStringLiteral("关闭计时器？"), QString(), {});
    EXPECT_EQ(AppTheme::isDark(closing.palette()), dark) << "the timer's message dialogs follow it too";
  }
}

TEST(StudyTimerSetupDialogTest, ChangingTheModeSlidesTheChosenSegmentAndCrossFadesTheContent) {
  StudyTimerSetupDialog dialog(nullptr, StudyTimerMode::countdown, 30min);
  dialog.show();
  EXPECT_EQ(dialog.chosenModePosition(), 0);
  dialog.setMode(StudyTimerMode::stopwatch);
  // This is checked before the event loop runs again, so the animation cannot have reached its
  // end.
  EXPECT_LT(dialog.chosenModePosition(), 1) << "the raised segment moves over a moment";
  EXPECT_NE(dialog.findChild<QWidget*>("fading_picture"), nullptr) << "the countdown fades out over the stopwatch";
  EXPECT_TRUE(tk::test::eventually(
      [&] { return dialog.chosenModePosition() == 1 && !dialog.findChild<QWidget*>("fading_picture"); },
      "the end of the mode change"));
  // The check follows at once, when a newly started fade would still have its picture in place.
  dialog.setMode(StudyTimerMode::stopwatch);
  EXPECT_EQ(dialog.findChild<QWidget*>("fading_picture"), nullptr) << "choosing the same mode changes nothing";
}

TEST(StudyDetailResizeDividerTest, TheHandleEasesIntoItsHoverAndDragLookAndBack) {
  StudyDetailResizeDivider divider(nullptr, [](double) {});
  divider.resize(StudyDetailResizeDivider::stripWidth, 400);
  // The looks it passed through on the way.
  std::vector<double> seen;
  // Waits until the look reaches the given value and notes each value it polls. The list is
  // emptied first, so passedBetween speaks of the latest change alone.
  const auto settled = [&](double emphasis) {
    seen.clear();
    return tk::test::eventually(
        [&] {
          // The value is noted before it is compared, so the list holds the steps on the way as
          // well as the end.
          seen.push_back(divider.emphasis());
          return divider.emphasis() == emphasis;
        },
        "the handle's look to settle");
  };
  const auto passedBetween = [&] {
    return std::any_of(seen.begin(), seen.end(), [](double emphasis) { return emphasis > 0 && emphasis < 1; });
  };
  const auto moveTo = [&](QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, divider.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&divider, &move);
  };
  // Half way down the 400 px strip the pointer is on the handle. At y 10 it is still on the strip
  // but off the handle, so the hover ends.
  moveTo(QPointF(12, 200));
  EXPECT_TRUE(divider.isHovered());
  EXPECT_LT(divider.emphasis(), 1) << "the look changes over a moment, not at once";
  EXPECT_TRUE(settled(1));
  moveTo(QPointF(12, 10));
  EXPECT_FALSE(divider.isHovered()) << "only the handle counts";
  EXPECT_GT(divider.emphasis(), 0) << "the look changes over a moment, not at once";
  EXPECT_TRUE(settled(0));
  // The list was filled on the way from 1 to 0, so a look that jumped straight back would leave no
  // value in between.
  EXPECT_TRUE(passedBetween()) << "the look eases back";
}

TEST(StudyTimerWheelPickerTest, TheWheelDragAndKeysTurnItWithinItsSixtyEntries) {
  std::vector<int> reported;
  StudyTimerWheelPicker wheel(QStringLiteral("分钟"), 5, [&](int value) { reported.push_back(value); });
  wheel.resize(90, StudyTimerWheelPicker::pickerHeight);
  // An angle delta of -240 is two notches towards the user, and each notch adds one: 5 becomes 7.
  QWheelEvent away(QPointF(40, 60), QPointF(40, 60), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&wheel, &away);
  EXPECT_EQ(wheel.value(), 7);
  QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(40, 100));
  // One entry is 28 px high, so dragging up by three of them adds 3 and makes 10.
  QTest::mouseMove(&wheel, QPoint(40, 100 - 3 * 28));
  EXPECT_EQ(wheel.value(), 10) << "the value follows the drag at once";
  QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(40, 100 - 3 * 28));
  // The up key goes to the entry above, which is the smaller number.
  QTest::keyClick(&wheel, Qt::Key_Up);
  EXPECT_EQ(wheel.value(), 9);
  // Values past the last entry are held at 59.
  wheel.setValue(99);
  EXPECT_EQ(wheel.value(), 59);
  // Each change is reported once, whether it came from the user or from setValue. Releasing the
  // mouse changes nothing, so 10 appears a single time.
  EXPECT_EQ(reported, (std::vector<int>{7, 10, 9, 59}));
}

}  // namespace
