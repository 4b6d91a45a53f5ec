/*
 * Checks that the stop button follows the state of continuous extraction: hidden at first, shown
 * at the top centre once extraction starts, and hidden again when a click ends it. The fixture
 * registers a card store and the extraction controller in the container before a test creates the
 * button.
 */
#include "pages/study/continuous_extract_stop_button.h"

#include "../../pages/command/registered_fake.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "support/fake_document_controller.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <QTest>
#include <QUuid>

namespace {

using tk::test::run;

// Continuous extraction over a card store with one card, and a viewport-
// sized host for the button.
class ContinuousExtractStopButtonTest : public ReposTest {
 protected:
  // The store is registered and initialised before the extraction controller is added, and the
  // card is saved in it, so start() gets a card that the store already knows.
  ContinuousExtractStopButtonTest() {
    auto& container = tk::Container::instance();
    container.put<PdfCardController>(store);
    run(store->initAsync());
    continuous = container.put(std::make_shared<ContinuousExtractController>());
    card = std::make_shared<DocCardWithDetail>();
    DocCardContent content{.id = "content", .cardId = "card", .studysetId = setId, .pickText = "x"};
    card->card = {.id = "card", .studysetId = setId, .title = {""}, .contentIds = {content.id}};
    card->contents = {std::make_shared<DocCardContentEx>(content)};
    EXPECT_TRUE(run(store->addNewDocCardAsync(card)));
    host.resize(640, 400);
  }
  ~ContinuousExtractStopButtonTest() override {
    // Taken out in reverse order of registration. The members still hold both controllers until
    // the host and its button have been destroyed.
    tk::Container::instance().remove<ContinuousExtractController>(true);
    tk::Container::instance().remove<PdfCardController>(true);
  }

  // Must stay above store, whose initialiser reads it; members are initialised in the order of
  // declaration.
  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  std::shared_ptr<PdfCardControllerImpl> store =
      std::make_shared<PdfCardControllerImpl>(StudySet{.id = setId, .name = "s", .dir = "s"});
  std::shared_ptr<ContinuousExtractController> continuous;
  std::shared_ptr<DocCardWithDetail> card;
  QWidget host;
};

TEST_F(ContinuousExtractStopButtonTest, ItShowsCentredAtTheTopWhileContinuousExtractionRunsAndAPressEndsIt) {
  // The host owns the button, so it is not deleted here.
  auto* button = new ContinuousExtractStopButton(&host);
  host.show();
  EXPECT_FALSE(button->isVisible());

  continuous->start(card);
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "连续摘录中，点击此处关闭");
  EXPECT_EQ(button->y(), ContinuousExtractStopButton::topGap);
  // One pixel of tolerance covers integer rounding of the centre: with a host 640 wide, 319 to 321
  // pass.
  EXPECT_NEAR(button->geometry().center().x(), host.width() / 2, 1);
  for (const bool dark : {false, true}) {
    host.setPalette(AppTheme::palette(dark));
    tk::test::saveShotsAtEachRatio(host, dark ? "continuous_extract_stop_dark" : "continuous_extract_stop");
  }

  // The click is handled synchronously, so the controller and the button can be checked without
  // waiting.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(continuous->isActive());
  EXPECT_FALSE(button->isVisible());
}

}  // namespace
