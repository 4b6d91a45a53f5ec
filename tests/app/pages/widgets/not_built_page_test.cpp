#include "pages/widgets/not_built_page.h"

#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The page follows the theme of the screen it is shown in: its background,
// and its notice in the theme's quieter text colour.
TEST(NotBuiltPageTest, TakesTheColoursOfTheLightAndTheDarkTheme) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QWidget root;
    AppTheme::apply(root, dark);
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new NotBuiltPage(QStringLiteral("设置"), QStringLiteral("设置功能即将开放"));
    layout->addWidget(page);
    root.resize(800, 500);
    root.show();
    const QImage image = tk::test::screenshot(root, dark ? "not_built_page_dark" : "not_built_page_light");
    const QPalette colours = AppTheme::palette(dark);
    EXPECT_TRUE(tk::test::near(image.pixel(4, 4), colours.color(QPalette::Window)));
    const auto* notice = page->findChild<QLabel*>(QStringLiteral("notBuiltNotice"));
    EXPECT_EQ(notice->palette().color(notice->foregroundRole()), colours.color(QPalette::PlaceholderText));
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("notBuiltBack"))->isVisible());
  }
}

}  // namespace
