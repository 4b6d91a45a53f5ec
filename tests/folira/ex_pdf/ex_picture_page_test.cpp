/*
 * Checks a page made from a picture file: its key is the given one behind "ex:", asking for its
 * rotation throws, its text has the page number but no fragments, and cancelling its token shows
 * in the token's concrete type.
 */
#include "folira/ex_pdf/ex_picture_page.h"
#include "folira/ex_pdf/ex_piture_page_render_cancellation_token_web.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

TEST(ExPicturePage, KeepsItsPictureAndHasNoText) {
  const ExPicturePage picture(QStringLiteral("/data/set/picture.png"), QStringLiteral("p7"), 2, 400, 300);
  EXPECT_EQ(picture.imagePath(), "/data/set/picture.png");
  EXPECT_EQ(picture.stablePageKey(), "ex:p7");
  EXPECT_THROW(picture.rotation(), std::logic_error);
  const auto text = tk::test::run(picture.loadText());
  EXPECT_EQ(text->pageNumber(), 2);
  EXPECT_TRUE(text->fragments().empty());
  const auto token = picture.createCancellationToken();
  token->cancel();
  EXPECT_TRUE(std::dynamic_pointer_cast<ExPiturePageRenderCancellationTokenWeb>(token)->isCanceled());
}

}  // namespace
