/*
 * Checks the home page's colours, tab themes and search field against fixed values. Colours are
 * read through a widget's theme, set by AppTheme, while the layout and focus tests build small
 * windows around a real HomeSearchField.
 */
#include "pages/home/home_design.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "pages/home/home_search_field.h"
#include "theme/app_theme.h"

namespace {

TEST(HomeDesignTest, TintsStayAsGivenInLightAndFadeOverTheDarkSurface) {
  const QColor tint = QColor::fromRgba(0xFFEAF4FF);
  EXPECT_EQ(HomeDesign::tintSurface(false, tint), tint);
  // 17/255 of the tint over 0xFF151F2E.
  EXPECT_EQ(HomeDesign::tintSurface(true, tint), QColor(0x23, 0x2D, 0x3C));
}

TEST(HomeDesignTest, ColoursFollowTheWidgetsTheme) {
  QWidget light, dark;
  AppTheme::apply(light, false);
  AppTheme::apply(dark, true);
  EXPECT_EQ(HomeDesign::pageBackground(light), QColor::fromRgba(0xFFFFFCF8));
  EXPECT_EQ(HomeDesign::pageBackground(dark), QColor::fromRgba(0xFF0E1521));
  EXPECT_TRUE(HomeDesign::hasCardShadow(light));
  EXPECT_FALSE(HomeDesign::hasCardShadow(dark));
}

TEST(HomeDesignTest, AnIndexOutsideTheFiveTabsGetsTheStudyTabsTheme) {
  for (int index : {-1, 5, 99}) {
    EXPECT_EQ(HomeDesign::themeForIndex(index).accentColor, HomeDesign::themeForIndex(0).accentColor);
  }
  // Shows that the themes differ at all, without which the fallback check above would prove
  // nothing.
  EXPECT_NE(HomeDesign::themeForIndex(3).accentColor, HomeDesign::themeForIndex(0).accentColor);
}

TEST(HomeDesignTest, TheSearchFieldStopsAt660) {
  for (const auto& [parentWidth, expected] : {std::pair{400, 400}, std::pair{1200, 660}}) {
    QWidget parent;
    auto* row = new QHBoxLayout(&parent);
    row->setContentsMargins(0, 0, 0, 0);
    auto* field = new HomeSearchField("搜索", nullptr);
    row->addWidget(field, 1);
    row->addStretch(0);
    parent.resize(parentWidth, 60);
    parent.show();
    QCoreApplication::processEvents();
    // The field takes the row's whole width of 400 in the narrow parent and leaves 540 of the 1200
    // pixels to the stretch in the wide one.
    EXPECT_EQ(field->width(), expected);
  }
}

TEST(HomeDesignTest, APressOutsideTheSearchFieldEndsItsFocusAndStillReachesItsTarget) {
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* field = new HomeSearchField("搜索", nullptr);
  auto* sort = new QPushButton("排序");
  int sortClicks = 0;
  QObject::connect(sort, &QPushButton::clicked, [&] { ++sortClicks; });
  row->addWidget(field);
  row->addWidget(sort);
  window.show();
  QApplication::setActiveWindow(&window);
  field->setFocus();
  // Focus arrives only once the window is active, so it is waited for before the clicks are
  // judged.
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_TRUE(field->hasFocus());
  QTest::mouseClick(sort, Qt::LeftButton);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_EQ(sortClicks, 1);
}

}  // namespace
