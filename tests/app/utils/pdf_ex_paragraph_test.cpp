/*
 * Lays out styled text and checks the heights, caret places and pixels that result. laidOut
 * captures a paragraph as one comparable value, while painted draws it under a transform and a
 * pixel ratio, either with the paragraph's own paint or through its QTextLayout. The layout's
 * drawing is the reference: the paragraph's paint has to give the same pixels with no tolerance,
 * at each scale and background tried.
 */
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

  // The heights must be equal to the last bit and the images pixel by pixel, while QRectF's own
  // equality allows the carets a rounding error.
  bool operator==(const Laid&) const = default;
};

Laid laidOut(const TextStyle& style, bool inverted) {
  const StyledCharacterList characters = styled(style);
  const PdfExParagraph paragraph(characters, width, inverted);
  // The image is 80 high, so whatever a large font puts below that is cut off; for those sizes the
  // carets tell the layouts apart.
  Laid laid{paragraph.height(), {}, QImage(QSize(int(width), 80), QImage::Format_ARGB32_Premultiplied)};
  // Runs one past the last character, as n characters have n + 1 caret places.
  for (int unit = 0; unit <= int(characters.size()); ++unit) laid.carets.push_back(paragraph.cursorRect(unit));
  laid.pixels.fill(Qt::gray);
  QPainter painter(&laid.pixels);
  paragraph.paint(painter, QPointF());
  return laid;
}

TextStyle sized(double size, quint32 color = 0xFFD32F2Fu) {
  TextStyle style;
  style.fontSize = size;
  style.color = color;
  return style;
}

// The paragraph as the painter draws it, under a view, at a pixel ratio.
QImage painted(const PdfExParagraph& paragraph, const QTransform& view, double dpr, bool byLayout) {
  // The image has dpr times the pixels, and its device pixel ratio keeps the painter's coordinates
  // at 200 × 120 whatever the ratio.
  QImage image(QSize(200, 120) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(view, true);
  // A fractional corner, so that glyphs start between whole pixels, where a difference in rounding
  // would show.
  const QPointF topLeft(3.3, 1.7);
  if (byLayout) paragraph.textLayout().draw(&painter, topLeft);
  else paragraph.paint(painter, topLeft);
  return image;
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
  // Night changes the colour only, so no line may break elsewhere.
  EXPECT_EQ(night.carets, first.carets);
  EXPECT_NE(night.pixels, first.pixels) << "the night paragraph is drawn in the inverted colour";
  // Asked again after the night paragraph, which must leave nothing of its colour behind for the
  // day one.
  EXPECT_EQ(laidOut(sized(14), false), first);
}

TEST(PdfExParagraphTest, ALineHeightMakesEachLineThatMultipleOfItsLargestFontSize) {
  StyledCharacterList characters = StyledCharacterRuns::combineToEach({{QStringLiteral("small"), sized(10)}});
  // A line feed of its own splits the text into a line of size 10 and a line of size 30.
  characters.push_back({QString(QChar::LineFeed), sized(10)});
  for (const StyledCharacter& big : StyledCharacterRuns::combineToEach({{QStringLiteral("Big"), sized(30)}}))
    characters.push_back(big);
  // At 1.2 the lines are 12 and 36 high, 48 together; at 1.45 they come to 58, and at 1.0 to the
  // plain sum of the sizes, 40.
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
    // The height alone would not reveal glyphs drawn in the wrong line. At 1.2 the middle of the
    // second line has to fall between 12, where its box begins, and 48, where it ends.
    EXPECT_GT(middle, 10 * lineHeight) << lineHeight << ": the second line's glyphs sit inside its own box";
    EXPECT_LT(middle, height) << lineHeight;
  }
  const PdfExParagraph natural(characters, width, false);
  EXPECT_GT(natural.height(), 40) << "without a line height the fonts' own line spacing is kept";
}

TEST(PdfExParagraphTest, PaintsThePixelsItsLayoutDrawsAtEveryScale) {
  // 25.4 / 72 turns points into millimetres: 24 points are about 8.47. The view scale 2.8346 used
  // below is 72 / 25.4 and brings the text back to 24.
  TextStyle bold = sized(24 * 25.4 / 72, 0xFF1565C0u);
  bold.fontWeight = 700;
  TextStyle italic = sized(18 * 25.4 / 72, 0xFF2E7D32u);
  italic.fontStyle = TextStyle::FontStyle::italic;
  TextStyle marked = sized(5);
  marked.backgroundColor = 0xFFFFF59Du;
  TextStyle underlined = sized(5);
  underlined.decoration = TextStyle::underline;
  const std::vector<StyledCharacterList> texts = {
      StyledCharacterRuns::combineToEach({{QStringLiteral("卡片 12 title"), bold},
                                          {QStringLiteral("摘录的文字 with words that wrap\nand a second line"), italic},
                                          {QStringLiteral(" 红色 red"), sized(6)}}),
      StyledCharacterRuns::combineToEach({{QStringLiteral("marked 标记"), marked}, {QStringLiteral(" under"), underlined}}),
  };
  // The views mix shrinking, enlarging, fractional shifts and a pixel ratio of 2. At 7.9 the
  // paragraph's width of 60 becomes 474, so only its upper left part falls on the image and is
  // compared.
  const std::vector<std::pair<QTransform, double>> views = {
      {QTransform(), 1},
      {QTransform::fromTranslate(0.37, 0.61).scale(2.834645669291339, 2.834645669291339), 1},
      {QTransform::fromTranslate(0.37, 0.61).scale(2.834645669291339, 2.834645669291339), 2},
      {QTransform::fromScale(0.19, 0.19), 1},
      {QTransform::fromTranslate(11.5, 3.25).scale(0.53, 0.53), 2},
      {QTransform::fromScale(7.9, 7.9), 1},
  };
  for (const StyledCharacterList& text : texts) {
    for (const std::optional<double> lineHeight : {std::optional<double>(), std::optional<double>(1.45)}) {
      // At a width of 60 the longer text has to wrap, so later lines are compared as well as the
      // first.
      const PdfExParagraph paragraph(text, 60, false, {}, lineHeight);
      for (const auto& [view, dpr] : views) {
        EXPECT_EQ(painted(paragraph, view, dpr, false), painted(paragraph, view, dpr, true))
            << "scale " << view.m11() << " at DPR " << dpr << " line height " << lineHeight.value_or(0);
      }
    }
  }
}

TEST(PdfExParagraphTest, OnlyABackgroundThatFillsNothingPaintsAsNone) {
  const StyledCharacterList plain = styled(sized(14));
  const QImage none = painted(PdfExParagraph(plain, width, false), QTransform(), 1, true);
  // Only the alpha byte decides. 0x00FFF59D has a colour but no opacity and paints as no
  // background, while an alpha of 0x10, 16 of 255, already shows.
  const struct {
    quint32 background;
    bool shows;
  } cases[] = {{0x00000000u, false}, {0x00FFF59Du, false}, {0x10FFF59Du, true}, {0x80FFF59Du, true}};
  for (const auto& [background, shows] : cases) {
    TextStyle style = sized(14);
    style.backgroundColor = background;
    const PdfExParagraph paragraph(styled(style), width, false);
    EXPECT_EQ(painted(paragraph, QTransform(), 1, false) != none, shows) << std::hex << background;
    EXPECT_EQ(painted(paragraph, QTransform(), 1, false), painted(paragraph, QTransform(), 1, true)) << std::hex << background;
  }
}
