#include "theme/app_fonts.h"

#include "folira/canvas_text_editor/text_font_families.h"
#include "services/handwriting/beautified_handwriting_layout_helper.h"
#include "utils/pdf_ex_paragraph.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QResource>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The faces a text in that family is drawn with, as rich text lays it out.
QStringList facesOf(const QString& family, const QString& text) {
  const StyledCharacterList characters{StyledCharacter(text, TextStyle{.fontFamily = family, .fontSize = 20.0})};
  const PdfExParagraph paragraph(characters, 400, false,
                                 BeautifiedHandwritingLayoutHelper::resolveFontFallbacks(family));
  QStringList faces;
  for (const QGlyphRun& run : paragraph.textLayout().glyphRuns()) faces << run.rawFont().familyName().toLower();
  return faces;
}

// The faces a plain text in that font is drawn with, as a label lays it out,
// sorted: the layout gives its runs in no fixed order.
QStringList facesOf(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList faces;
  for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName().toLower();
  faces.sort();
  return faces;
}

// The application font of the platform comes back after each case.
class ApplicationFontTest : public testing::Test {
 protected:
  void TearDown() override { QApplication::setFont(_platformFont); }
  const QFont _platformFont = QApplication::font();
};

// Without the preference, fontconfig draws Han in the platform's face with
// the Japanese face of the CJK collection.
TEST_F(ApplicationFontTest, HanTakesTheSimplifiedChineseFaceAndLatinKeepsThePlatformFace) {
  const QString platformFace = facesOf(_platformFont, QStringLiteral("Study")).value(0);
  ASSERT_FALSE(platformFace.isEmpty());
  AppFonts::preferSimplifiedHanInApplicationFont();
  struct Case {
    const char* text;
    QFont::Weight weight;
    QStringList faces;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"学习集", QFont::Normal, {"noto sans cjk sc"}},
           {"学习集", QFont::Bold, {"noto sans cjk sc"}},
           {"Study", QFont::Normal, {platformFace}},
           {"Study 学习", QFont::Bold, {platformFace, "noto sans cjk sc"}},
       }) {
    QFont font = QApplication::font();
    font.setWeight(c.weight);
    QStringList faces = c.faces;
    faces.sort();
    EXPECT_EQ(facesOf(font, QString::fromUtf8(c.text)), faces) << c.text << " " << int(c.weight);
  }
}

TEST(AppFontsTest, EachStoredFamilyIsDrawnInItsBundledFaceAndMissingCharactersInNotoSansCjk) {
  struct Case {
    const char* family;
    const char* text;
    const char* face;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"CangErShuYuanTiW03", "汉字", "WenQuanYi Micro Hei"},
           {"HongLeiBanShuJianTi", "汉字", "AR PL KaitiM GB"},
           {"MaShanZheng", "汉字", "AR PL UKai CN"},
           {"ZCOOLKuaiLe", "汉字", "WenQuanYi Zen Hei"},
           {"LXGWWenKaiLite", "汉字", "LXGW WenKai"},
           {"NotoSansSC", "汉字", "Noto Sans CJK SC"},
           // Outside the table: its one fallback, "NotoSansSC".
           {"Comic", "汉字", "Noto Sans CJK SC"},
           // A traditional character, which the GB 2312 face lacks.
           {"HongLeiBanShuJianTi", "體", "Noto Sans CJK SC"},
       }) {
    EXPECT_EQ(facesOf(c.family, QString::fromUtf8(c.text)), QStringList{QString(c.face).toLower()})
        << c.family << " " << c.text;
  }
}

TEST(AppFontsTest, BundledFilesAreReadInPlaceAndAnUnknownOneIsEmpty) {
  for (const TextFontFamily& family : textFontFamilies) {
    const QByteArray bytes = AppFonts::bundledFontBytes(QLatin1String(family.bundledFile));
    // A TrueType or an OpenType CFF file, not a collection.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\0\1\0\0", 4)) || bytes.startsWith("OTTO")) << family.bundledFile;
    // Stored uncompressed: the bytes are the library's own, not a copy.
    EXPECT_EQ(bytes.constData(),
              reinterpret_cast<const char*>(QResource(QStringLiteral(":/") + family.bundledFile).data()));
  }
  EXPECT_TRUE(AppFonts::bundledFontBytes(QStringLiteral("assets/fonts/Missing.ttf")).isEmpty());
}

// The screens' fonts name an installed face first, so their glyphs come from
// the face their family maps onto without a fallback search over the whole
// font list.
TEST(AppFontsTest, TheScreensFontsNameTheirInstalledFaceFirst) {
  const char32_t search = 0xE8B6;
  QFont text;
  text.setFamilies(AppFonts::textFamilies());
  struct Case {
    QFont font;
    QString text;
    const char* face;
  };
  for (const Case& c : std::initializer_list<Case>{
           {AppFonts::iconFont(11), QString::fromUcs4(&search, 1), "material icons"},
           {AppFonts::iconFont(48), QString::fromUcs4(&search, 1), "material icons"},
           {text, QStringLiteral("学习集"), "noto sans cjk sc"},
       }) {
    EXPECT_TRUE(QFontDatabase::hasFamily(c.font.families().value(0))) << c.font.families().join(u',').toStdString();
    EXPECT_EQ(facesOf(c.font, c.text), QStringList{QString::fromLatin1(c.face)}) << c.face;
  }
  EXPECT_EQ(QFontInfo(AppFonts::iconFont(48)).pixelSize(), 48);
}

// PDFium embeds a face as a TrueType font file, which PDF readers reject when
// it holds CFF outlines.
TEST(AppFontsTest, TheFilesAPdfExportEmbedsHoldTrueTypeOutlines) {
  for (const TextFontFamily& family : textFontFamilies)
    EXPECT_TRUE(AppFonts::bundledFontBytes(QLatin1String(family.exportFile)).startsWith(QByteArray("\0\1\0\0", 4)))
        << family.exportFile;
}

}  // namespace
