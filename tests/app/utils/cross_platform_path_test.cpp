/*
 * Checks that separators are converted one for one: a backslash becomes a slash, doubled
 * separators stay doubled, and a trailing space survives.
 */
#include "utils/cross_platform_path.h"

#include <gtest/gtest.h>

TEST(CrossPlatformPath, TurnsEverySeparatorIntoThePlatformOneAndChangesNothingElse) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"documents/a/b.pdf", "documents/a/b.pdf"},
      {"documents\\a/b.pdf", "documents/a/b.pdf"},
      {"//x\\\\y/ ", "//x//y/ "},
      {"plain.pdf", "plain.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(CrossPlatformPath::ensurePlatformSeparators(c.in), c.out) << c.in.toStdString();
}
