/*
 * Checks how laid-out paragraphs are keyed, reused and trimmed. A paragraph is handed out again
 * only while the look it was made for stays the same. Trimming is left to the event loop, so a
 * test has to run events before the count comes down to the limit.
 */
#include "utils/pdf_ex_text_cache.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace {

StyledCharacterList textOf(const QString& text, quint32 color = 0xFF000000) {
  return {StyledCharacter(text, TextStyle{.fontSize = 12, .color = color})};
}

TEST(PdfExTextCacheTest, TheKeyChangesWithEveryInputOfTheLook) {
  const QString base = PdfExTextCache::keyOf("box", false, textOf("abc"), 1, 120);
  // The key opens with the id, the version, the width to one decimal and the night flag; text and
  // colour have to tell in what follows.
  EXPECT_TRUE(base.startsWith("box@1@120.0@invert=false@")) << base.toStdString();
  EXPECT_NE(PdfExTextCache::keyOf("box", true, textOf("abc"), 1, 120), base);
  EXPECT_NE(PdfExTextCache::keyOf("box", false, textOf("abc"), 2, 120), base);
  EXPECT_NE(PdfExTextCache::keyOf("box", false, textOf("abc"), 1, 120.5), base);
  EXPECT_NE(PdfExTextCache::keyOf("box", false, textOf("abd"), 1, 120), base)
      << "a reload restarts versions at 1: changed text must still get a new paragraph";
  EXPECT_NE(PdfExTextCache::keyOf("box", false, textOf("abc", 0xFFFF0000), 1, 120), base);
}

TEST(PdfExTextCacheTest, ReusesAParagraphAndTrimsToTheLimitAfterThePaint) {
  PdfExTextCache cache;
  const auto first = cache.getParagraph("a", false, textOf("hello"), 1, 100);
  EXPECT_EQ(cache.getParagraph("a", false, textOf("hello"), 1, 100), first);
  EXPECT_NE(cache.getParagraph("a", true, textOf("hello"), 1, 100), first) << "night mode lays out anew";
  // With the two paragraphs of "a" this makes 302 in the cache, more than the limit, and no event
  // has run yet.
  for (int i = 0; i < 300; ++i) cache.getParagraph(QString::number(i), false, textOf("x"), 1, 50);
  EXPECT_GT(cache.size(), PdfExTextCache::maxParagraphs) << "no trim within one paint";
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(cache.size(), PdfExTextCache::maxParagraphs);
}

TEST(PdfExTextCacheTest, WrapsAtTheBoxWidthInDocumentUnits) {
  // The same text at two widths, so the extra lines and height can only come from wrapping.
  const PdfExParagraph narrow(textOf("one two three four five six"), 40, false);
  const PdfExParagraph wide(textOf("one two three four five six"), 1000, false);
  EXPECT_GT(narrow.lineCount(), 1);
  EXPECT_EQ(wide.lineCount(), 1);
  EXPECT_GT(narrow.height(), wide.height());
}

}  // namespace
