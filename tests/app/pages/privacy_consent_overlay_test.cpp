/*
 * Shows the whole app window with the privacy consent overlay on top and measures the overlay by
 * pixels and geometry. Each test opens its own MyApp through showApp, at a size that picks the
 * layout it needs. The tests then resize the window or open a legal document inside the card, and
 * read the card's size, the dimmed background or the scroll position.
 */
#include "pages/my_app.h"
#include "pages/privacy_consent_overlay.h"
#include "support/eventually.h"
#include "support/screenshot.h"
#include "support/scoped_preferences.h"
#include "theme/app_theme.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class PrivacyConsentOverlayTest : public ::testing::Test {
 protected:
  MyApp* showApp(QSize size) {
    _app = std::make_unique<MyApp>(false);
    _app->resize(size);
    _app->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(_app.get()));
    return _app.get();
  }
  PrivacyConsentOverlay* overlay() const { return _app->consentOverlay(); }

  // Declared before the app so that it is destroyed after it: the app's whole life falls within
  // the scoped preferences.
  tk::test::ScopedPreferences _preferences;
  std::unique_ptr<MyApp> _app;
};

TEST_F(PrivacyConsentOverlayTest, TheOverlayDimsThePageAndCentresItsCard) {
  showApp({1000, 700});
  const QImage image = tk::test::screenshot(*_app, "privacy_consent_overlay");
  // 0xB80D1B36 over the page's light background.
  const QColor page = AppTheme::palette(false).color(QPalette::Window);
  // Source-over blending for each channel. 0xB8 is 184, so alpha is about 0.72; over a page
  // channel of 255 the red would be 13 * 0.72 + 255 * 0.28, or 80.
  const double alpha = 0xB8 / 255.0;
  const QColor dimmed(int(0x0D * alpha + page.red() * (1 - alpha)), int(0x1B * alpha + page.green() * (1 - alpha)),
                      int(0x36 * alpha + page.blue() * (1 - alpha)));
  EXPECT_TRUE(tk::test::near(image.pixel(5, 5), dimmed)) << QColor(image.pixel(5, 5)).name().toStdString();
  const QRect card = overlay()->card()->geometry();
  EXPECT_EQ(card.width(), 520);
  // The tolerance covers QRect's integer centre: a card 520 wide placed at 240 reports 499, not
  // 500.
  EXPECT_NEAR(card.center().x(), 500, 1);
  EXPECT_NEAR(card.center().y(), 350, 1);
  EXPECT_TRUE(tk::test::near(image.pixel(card.left() + 8, card.center().y()), Qt::white));
}

TEST_F(PrivacyConsentOverlayTest, BelowSixHundredPixelsTheCardIsCompact) {
  showApp({600, 700});
  EXPECT_EQ(overlay()->card()->width(), 520);
  // 600 still gets the wide card and 599 is the first compact width. An open document brings the
  // card back to 520 and stretches it to 32 pixels less than the window's height.
  _app->resize(599, 700);
  EXPECT_EQ(overlay()->card()->width(), 420);
  overlay()->_showInlineLegalDocument(LegalDocumentType::privacyPolicy);
  EXPECT_EQ(overlay()->card()->width(), 520);
  EXPECT_EQ(overlay()->card()->height(), 700 - 32);
}

TEST_F(PrivacyConsentOverlayTest, ADocumentOpensInlineAndTheNextOneStartsAtItsTop) {
  showApp({1000, 500});
  overlay()->_showInlineLegalDocument(LegalDocumentType::privacyPolicy);
  EXPECT_EQ(overlay()->card()->width(), 680);
  QScrollBar* scroll = overlay()->documentScrollArea()->verticalScrollBar();
  // The maximum stays 0 until the document has been laid out, and scrolling to the end would then
  // move nothing.
  ASSERT_TRUE(tk::test::eventually([&] { return scroll->maximum() > 0; }, "the document laid out"));
  scroll->setValue(scroll->maximum());
  ASSERT_GT(scroll->value(), 0);
  overlay()->findChild<QPushButton*>("backToSummaryButton")->click();
  EXPECT_EQ(overlay()->shownDocument(), std::nullopt);
  overlay()->_showInlineLegalDocument(LegalDocumentType::userAgreement);
  // Both documents use the same scroll bar, so without a reset the agreement would open at the
  // position left by the policy.
  EXPECT_EQ(scroll->value(), 0);
  tk::test::screenshot(*_app, "privacy_consent_user_agreement");
}

}  // namespace
