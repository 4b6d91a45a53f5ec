/*
 * Pins how a styled text is cut to a number of characters as a reader sees them, so that an emoji
 * with its skin tone counts as one. The tests hand runs to leading() and compare what is left, run
 * by run; called without a count, it cuts at maxCharacters.
 */
#include "folira/canvas_text_editor/text_length_limit.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace {

const TextStyle limitPlain{.fontSize = 12.0};
const TextStyle limitRed{.fontSize = 12.0, .color = 0xFFFF0000u};

QStringList keptTexts(const StyledCharacterList& list) {
  QStringList result;
  for (const auto& piece : list) result << piece.char_;
  return result;
}

TEST(TextLengthLimit, KeepsTheLeadingClustersInTheFormTheTextCameIn) {
  const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // thumbs up, skin tone
  // Seven clusters in all. Count 3 takes "ab" and one thumb and expects the empty run gone; count
  // 100 cuts nothing and expects the empty run still in place.
  const StyledCharacterList runs = {
      {"ab", limitPlain}, {"", limitRed}, {thumb + thumb + "c", limitRed}, {"de", limitPlain}};
  struct Case {
    std::size_t count;
    QStringList kept;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"a"}},
      {3, {"ab", thumb}},
      {4, {"ab", thumb + thumb}},
      {6, {"ab", thumb + thumb + "c", "d"}},
      {100, {"ab", "", thumb + thumb + "c", "de"}},
  };
  for (const auto& [count, kept] : cases) {
    const auto leading = TextLengthLimit::leading(runs, count);
    EXPECT_EQ(keptTexts(leading), kept) << count;
    if (leading.size() >= 2) EXPECT_EQ(leading[1].style, limitRed) << count;
  }
}

TEST(TextLengthLimit, ClustersOfManyUnitsAreKeptWhole) {
  // One cluster here is 41 units, so two of them are 82.
  const QString heavy = QStringLiteral("e") + QString(40, QChar(0x0301));
  const auto leading = TextLengthLimit::leading({{heavy + heavy + heavy + "x", limitPlain}}, 2);
  ASSERT_EQ(leading.size(), 1u);
  EXPECT_EQ(leading[0].char_, heavy + heavy);
}

TEST(TextLengthLimit, AStoredTextOfAMillionCharactersKeepsOnlyTheLimit) {
  const StyledCharacterList huge = {{QString(1'000'000, u'x'), limitPlain}};
  const auto leading = TextLengthLimit::leading(huge);
  ASSERT_EQ(leading.size(), 1u);
  EXPECT_EQ(std::size_t(leading[0].char_.size()), TextLengthLimit::maxCharacters);
}

}  // namespace
