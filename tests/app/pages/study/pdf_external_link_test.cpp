/*
 * Checks which links from a PDF may be launched and how a link is written to the log. Both
 * functions run on the same URL, so a refused link is still checked for its log text.
 */
#include "pages/study/pdf_external_link.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase {
  const char* name;
  const char* url;
  bool launchable;
  const char* logged;
};

class PdfExternalLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PdfExternalLinkTest, OnlyWebAndMailLinksOpenAndLogsKeepNoQuery) {
  const LinkCase& c = GetParam();
  EXPECT_EQ(PdfExternalLink::launchableUrl(QString::fromUtf8(c.url)).has_value(), c.launchable);
  EXPECT_EQ(PdfExternalLink::describeForLog(QString::fromUtf8(c.url)), QString::fromUtf8(c.logged));
}

// Web links need a host, which is why "http:/relative" is refused. The log text of a launchable
// web link is its scheme and host in lower case, without path or query, and an international host
// appears in its ASCII form. Other links log just their scheme, and a URL that cannot be parsed
// logs "invalid".
INSTANTIATE_TEST_SUITE_P(
    Urls, PdfExternalLinkTest,
    ::testing::Values(LinkCase{"https", "https://example.com/a?token=secret", true, "https://example.com"},
                      LinkCase{"http", "HTTP://Example.com/", true, "http://example.com"},
                      LinkCase{"mailto", "mailto:someone@example.com", true, "mailto"},
                      LinkCase{"file", "file:///etc/passwd", false, "file"},
                      LinkCase{"javascript", "javascript:alert(1)", false, "javascript"},
                      LinkCase{"customScheme", "ms-settings:privacy", false, "ms-settings"},
                      LinkCase{"httpWithoutHost", "http:/relative", false, "http"},
                      LinkCase{"unparsable", "http://exa mple.com", false, "invalid"},
                      LinkCase{"idnHost", "https://bücher.example/x", true, "https://xn--bcher-kva.example"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
