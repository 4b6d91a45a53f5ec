// The default error banner of the viewer.
#include "folira/widgets/pdf_error_widget.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/widgets/support/viewer_harness.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

// Only the beginning of the note, searched for in the label's text as it stands.
const QString passwordNote = "***On Windows, PDFium could not report errors correctly";

TEST(PdfErrorWidgetTest, OnlyPasswordErrorsCarryTheNote) {
  struct Case {
    std::exception_ptr error;
    bool note;
  };
  // The exception pointer keeps the thrown type, and that type decides about the note. The context
  // line and the documentation link must appear for both errors.
  for (const Case& c : {Case{std::make_exception_ptr(PdfPasswordException("needs a password")), true},
                        Case{std::make_exception_ptr(PdfException("broken file")), false}}) {
    // Created without a parent, so the unique pointer is the sole owner and deletes the banner.
    std::unique_ptr<QWidget> banner(pdfErrorWidget(nullptr, c.error, QStringLiteral("at frame 1")));
    const QString html = qobject_cast<QLabel*>(banner.get())->text();
    EXPECT_EQ(html.contains(passwordNote), c.note);
    EXPECT_TRUE(html.contains("at frame 1"));
    EXPECT_TRUE(html.contains("href='" + pdfErrorBannerDocsUrl()));
  }
}

TEST(PdfErrorWidgetTest, TheViewerShowsItForADocumentThatNeedsAPassword) {
  viewer_test::Harness harness;
  const QString plain = viewer_test::writePdf(harness.dir, viewer_test::samePages(1));
  // The password is given only to the encryption, so opening the file has to fail for want of it.
  harness.open(test_pdf::encrypt(plain, "secret"), {}, QSize(600, 400), 10);
  // Opening finishes asynchronously, so the banner is waited for.
  ASSERT_TRUE(tk::test::eventually([&] { return harness.viewer->banner() != nullptr; }, "the error banner"));
  const auto* banner = qobject_cast<QLabel*>(harness.viewer->banner());
  ASSERT_TRUE(banner);
  EXPECT_TRUE(banner->text().contains(passwordNote));
}

}  // namespace
