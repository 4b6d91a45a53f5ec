#include "utils/pdf_ex_paragraph.h"

#include "folira/canvas_text_editor/styled_character_runs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

constexpr double width = 160;

StyledCharacterList styled(const TextStyle& style) {
  return StyledCharacterRuns::combineToEach({{QStringLiteral("Layout 学习 again and again"), style}});
}

// What a reader sees of a paragraph: its height, its caret places and its
// pixels.
struct Laid {
  double height;
  std::vector<QRectF> carets;
  QImage pixels;

  bool operator==(const Laid&) const = default;
};

Laid laidOut(const TextStyle& style, bool inverted) {
  const StyledCharacterList characters = styled(style);
  const PdfExParagraph paragraph(characters, width, inverted);
  Laid laid{paragraph.height(), {}, QImage(QSize(int(width), 80), QImage::Format_ARGB32_Premultiplied)};
  for (int unit = 0; unit <= int(characters.size()); ++unit) laid.carets.push_back(paragraph.cursorRect(unit));
  laid.pixels.fill(Qt::gray);
  QPainter painter(&laid.pixels);
  paragraph.paint(painter, QPointF());
  return laid;
}

TextStyle sized(double size) {
  TextStyle style;
  style.fontSize = size;
  style.color = 0xFFD32F2Fu;
  return style;
}

}  // namespace

TEST(PdfExParagraphTest, AStyleLaysOutTheSameAfterManyOthersAndKeepsItsNightColours) {
  const Laid first = laidOut(sized(14), false);
  // More styles than an editor keeps at hand, each a size that breaks the
  // lines elsewhere.
  for (int size = 6; size < 90; ++size) {
    if (size == 14) continue;
    EXPECT_NE(laidOut(sized(size), false).carets, first.carets) << "at size " << size;
  }
  EXPECT_EQ(laidOut(sized(14), false), first);
  const Laid night = laidOut(sized(14), true);
  EXPECT_EQ(night.carets, first.carets);
  EXPECT_NE(night.pixels, first.pixels) << "the night paragraph is drawn in the inverted colour";
  EXPECT_EQ(laidOut(sized(14), false), first);
}

TEST(PdfExParagraphTest, ALineHeightMakesEachLineThatMultipleOfItsLargestFontSize) {
  StyledCharacterList characters = StyledCharacterRuns::combineToEach({{QStringLiteral("small"), sized(10)}});
  characters.push_back({QString(QChar::LineFeed), sized(10)});
  for (const StyledCharacter& big : StyledCharacterRuns::combineToEach({{QStringLiteral("Big"), sized(30)}}))
    characters.push_back(big);
  const struct {
    double lineHeight;
    double height;
  } cases[] = {{1.2, 1.2 * 10 + 1.2 * 30}, {1.45, 1.45 * 40}, {1.0, 40}};
  for (const auto& [lineHeight, height] : cases) {
    const PdfExParagraph paragraph(characters, width, false, {}, lineHeight);
    ASSERT_EQ(paragraph.lineCount(), 2);
    EXPECT_NEAR(paragraph.height(), height, 0.01) << lineHeight;
    const QTextLine second = paragraph.textLayout().lineAt(1);
    const double middle = second.y() + second.height() / 2;
    EXPECT_GT(middle, 10 * lineHeight) << lineHeight << ": the second line's glyphs sit inside its own box";
    EXPECT_LT(middle, height) << lineHeight;
  }
  const PdfExParagraph natural(characters, width, false);
  EXPECT_GT(natural.height(), 40) << "without a line height the fonts' own line spacing is kept";
}
