/*
 * Checks the home page as a whole: which navigation it shows at a given width, when its tabs are
 * built, the counts beside them, and how it is painted. The page reads the selected tab and the
 * study sets from two controllers in the global container, so the fixture registers both and
 * finishes the first load before a page is built. Some tests compare rendered pixels.
 */
#include "pages/home/vorazo_home.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QUuid>

#include "app/database/repos_test_fixture.h"
#include "controllers/study_controller.h"
#include "pages/home/home_design.h"
#include "pages/home/home_navigation.h"
#include "pages/home/sidebar_controller.h"
#include "support/scoped_preferences.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"

namespace {

using tk::test::run;

class VorazoHomeTest : public ReposTest {
 protected:
  void SetUp() override {
    auto& container = tk::Container::instance();
    sidebar = container.put(std::make_shared<SidebarController>(), true);
    controller = container.put(std::make_shared<StudyController>(), true);
    run(controller->waitForInitialLoadAsync());
  }
  void TearDown() override {
    tk::Container::instance().remove<StudyController>(true);
    tk::Container::instance().remove<SidebarController>(true);
  }
  // The set goes through the controller and not straight into the database, so the counts of an
  // open page are updated as they would be in use.
  StudySet add(const QString& name) {
    const StudySet set{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = name, .dir = "/x",
                       .ownerAccountId = StudySet::guestOwnerId};
    EXPECT_TRUE(run(controller->addStudySetAsync(set)));
    return set;
  }

  tk::test::ScopedPreferences preferences;
  std::shared_ptr<SidebarController> sidebar;
  std::shared_ptr<StudyController> controller;
};

TEST_F(VorazoHomeTest, TheSidebarFromSevenHundredWideAndTheBottomBarBelow) {
  VorazoHome home;
  home.show();
  for (const auto& [width, compact] : {std::pair{700, false}, std::pair{699, true}}) {
    home.resize(width, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.isCompact(), compact) << width;
    // isVisibleTo() asks whether the bar would show once the page does, so the answer does not
    // depend on the window itself.
    EXPECT_EQ(home.sidebarNavigation()->isVisibleTo(&home), !compact) << width;
    EXPECT_EQ(home.bottomNavigation()->isVisibleTo(&home), compact) << width;
  }
}

TEST_F(VorazoHomeTest, TheHeaderShowsTheApplicationIconOnTheTabsAccent) {
  VorazoHome home;
  home.resize(1000, 600);
  home.show();
  QWidget* mark = home.findChild<QWidget*>("home_app_mark");
  ASSERT_NE(mark, nullptr);
  const QImage shot = mark->grab().toImage();
  // The sun is found by colour: strong red and green with little blue make yellow. More than three
  // such pixels are asked for, so a stray blended one does not count as the icon.
  int sun = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 220 && c.green() > 180 && c.blue() < 150) ++sun;
    }
  EXPECT_GT(sun, 3) << "the icon's sun";
  EXPECT_EQ(shot.pixelColor(mark->width() / 2, 1), HomeDesign::themeForIndex(sidebar->selectedIndex.value()).accentColor)
      << "the accent around it";
}

TEST_F(VorazoHomeTest, TabsAreBuiltOnTheirFirstVisitAndTheActivityCentreIsNoTab) {
  VorazoHome home;
  EXPECT_TRUE(home.isTabMounted(0));
  EXPECT_FALSE(home.isTabMounted(3));
  home.changeTab(3);
  EXPECT_TRUE(home.isTabMounted(3));
  QWidget* trash = home.tab(3);
  EXPECT_EQ(sidebar->selectedIndex.value(), 3);
  home.changeTab(0);
  home.changeTab(3);
  // The same pointer means that the tab was kept and not built again on the second visit.
  EXPECT_EQ(home.tab(3), trash);
  // Index 5 is the activity centre: asking for it leaves the selected index at 3 and builds no
  // tab.
  home.changeTab(5);
  EXPECT_EQ(sidebar->selectedIndex.value(), 3);
  EXPECT_FALSE(home.isTabMounted(5));

  // A new home page opens on the tab chosen last.
  VorazoHome again;
  EXPECT_TRUE(again.isTabMounted(3));
  EXPECT_FALSE(again.isTabMounted(0));
}

TEST_F(VorazoHomeTest, TheCountsFollowTheSearchAndTheTrash) {
  VorazoHome home;
  add("apple");
  const StudySet banana = add("Banana");
  add("cherry");
  const auto status = [&](int index) { return home.sidebarNavigation()->status(index).text; };
  EXPECT_EQ(status(0), "3");
  // Only "Banana" contains these letters, and only when case is ignored. The blank query further
  // down counts as no search, so all three sets return.
  controller->setSearchQuery("AN");
  EXPECT_EQ(status(0), "1");
  controller->setSearchQuery("  ");
  EXPECT_EQ(status(0), "3");
  ASSERT_TRUE(run(controller->moveStudySetToTrashAsync(banana.id)));
  EXPECT_EQ(status(0), "2");
  EXPECT_EQ(status(3), "1");
  EXPECT_EQ(home.bottomNavigation()->status(3).text, "1");
}

// The root screen builds its home in place, where its text is measured once in
// the theme's fonts; a home built apart and moved in must look the same.
TEST_F(VorazoHomeTest, BuiltInsideAThemedScreenItLooksAsOneBuiltApartAndMovedIn) {
  add(QStringLiteral("学习集 Alpha"));
  add(QStringLiteral("Beta 笔记"));
  for (const bool dark : {false, true}) {
    QWidget screen;
    AppTheme::apply(screen, dark);
    screen.resize(1100, 700);
    screen.show();
    // Each page is deleted before the next is built, so the two are never in the screen together.
    // Both get the same rectangle and a turn of the event loop before they are painted.
    const auto look = [&](VorazoHome* home) {
      home->setGeometry(screen.rect());
      home->show();
      QCoreApplication::processEvents();
      const QImage picture = home->grab().toImage();
      delete home;
      return picture;
    };
    const QImage inPlace = look(new VorazoHome(&screen));
    // Built without a parent, this page is made before the screen's theme can reach it.
    // setParent() also hides a widget, so look() has to show it again.
    auto* apart = new VorazoHome;
    apart->setParent(&screen);
    EXPECT_EQ(inPlace, look(apart)) << (dark ? "dark" : "light");
  }
}

}  // namespace
