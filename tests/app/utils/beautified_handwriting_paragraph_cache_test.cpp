/*
 * Checks a cache that keeps a laid-out paragraph for a key until the signature passed with it
 * changes. The fixture's get passes a builder that counts its runs, so an unchanged count means a
 * hit.
 */
#include "utils/beautified_handwriting_paragraph_cache.h"

#include <gtest/gtest.h>

namespace {

using Cache = BeautifiedHandwritingParagraphCache;

class BeautifiedHandwritingParagraphCacheTest : public ::testing::Test {
 protected:
  Cache::Paragraph get(const QString& key, const QString& signature) {
    return cache.getOrCreate(
        [&] {
          ++builds;
          return std::make_shared<const PdfExParagraph>(
              StyledCharacterList{StyledCharacter(key, TextStyle{.fontSize = 12.0})}, 40, false);
        },
        key, signature);
  }

  Cache cache;
  int builds = 0;
};

TEST_F(BeautifiedHandwritingParagraphCacheTest, AnUnchangedGlyphIsLaidOutOnceAndAChangedOneAgainInItsPlace) {
  const auto first = get("glyph", "a");
  EXPECT_EQ(get("glyph", "a"), first);
  EXPECT_EQ(builds, 1);
  const auto changed = get("glyph", "b");
  EXPECT_NE(changed, first);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(cache.size(), 1u) << "the stale entry is replaced, not kept beside the new one";
  cache.clear();
  get("glyph", "b");
  EXPECT_EQ(builds, 3);
}

TEST_F(BeautifiedHandwritingParagraphCacheTest, TheLeastRecentlyUsedGoBeyondTheLimit) {
  // Key 0 is the oldest until it is read again below, which leaves key 1 as the one that the new
  // entry pushes out.
  for (std::size_t i = 0; i < Cache::maxEntries; ++i) get(QString::number(i), "s");
  get("0", "s");
  get("new", "s");
  EXPECT_EQ(cache.size(), Cache::maxEntries);
  const int built = builds;
  get("0", "s");
  EXPECT_EQ(builds, built) << "used again just before, so kept";
  get("1", "s");
  EXPECT_EQ(builds, built + 1) << "the oldest went";
}

TEST(BeautifiedHandwritingParagraphSignatureTest, JoinsTextFamilySizesColourAndScale) {
  // The colour is written as an unsigned decimal number, so 0xFFD50000 becomes 4292149248, and the
  // sizes and the scale get four decimals.
  EXPECT_EQ(Cache::buildSignature(0xFFD50000, "NotoSansSC", "W", 24, 44.5, 2),
            "W|NotoSansSC|24.0000|44.5000|4292149248|2.0000");
  // A scale left out counts as 1.
  EXPECT_EQ(Cache::buildSignature(0xFF000000, "NotoSansSC", "W", 24, 44.5), "W|NotoSansSC|24.0000|44.5000|4278190080|1.0000");
}

}  // namespace
