/*
 * Checks the text that a search runs on, in which the lines of a page are joined and each
 * character remembers its place in the page text. `Fragments` builds a page text from pieces, and
 * `PdfSearchableText` turns it into text plus sources. A cheaper test on the full text alone must
 * let through each page whose searchable text holds the query. The line joiner is also driven
 * directly, with the settings used for copying.
 */
#include "folira/pdfium/pdf_line_joiner.h"
#include "folira/pdfium/pdf_searchable_text.h"

#include <gtest/gtest.h>

namespace {

// Stands in `sources` for a character, such as an added space, that has no counterpart in the page
// text.
constexpr int none = PdfLineJoiner::noSource;

// A page text made of fragments, as the engine cuts it.
struct Fragments {
  QString fullText;
  std::vector<int> lengths;

  // Text and lengths grow together, so the lengths add up to the size of `fullText`.
  static Fragments of(const QStringList& fragments) {
    Fragments text;
    for (const QString& fragment : fragments) {
      text.fullText += fragment;
      text.lengths.push_back(int(fragment.size()));
    }
    return text;
  }
  PdfSearchableText searchable() const { return PdfSearchableText::of(fullText, fullText.size(), lengths); }
};

TEST(PdfSearchableText, ALineEndReadsAsASpaceThatStandsForNoCharacter) {
  struct Case {
    const char* name;
    QStringList fragments;
    QString text;
    std::vector<int> sources;
  };
  const Case cases[] = {
      {"two lines", {"ando", "fthe"}, "ando fthe", {0, 1, 2, 3, none, 4, 5, 6, 7}},
      {"a sentence end keeps its CR LF out", {"end.\r\n", "Next"}, "end. Next", {0, 1, 2, 3, none, 6, 7, 8, 9}},
      {"a space at the line end", {"of", " ", "f"}, "of f", {0, 1, 2, 3}},
      {"a marked hyphen joins the word", {"exam\uFFFE", "ple"}, "example", {0, 1, 2, 3, 5, 6, 7}},
      {"Chinese lines run on", {"学", "习"}, "学习", {0, 1}},
      {"into Latin letters too", {"用", "PDF"}, "用PDF", {0, 1, 2, 3}},
      {"words of one line", {"a", " ", "b"}, "a b", {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfSearchableText searchable = Fragments::of(c.fragments).searchable();
    EXPECT_EQ(searchable.text, c.text);
    EXPECT_EQ(searchable.sources, c.sources);
  }
}

TEST(PdfSearchableText, WithoutFragmentsOnlyLineBreaksEndLinesAndTheCutHolds) {
  EXPECT_EQ(PdfSearchableText::of("end.\r\nNext", 10, {}).text, "end. Next");
  // With neither fragments nor a line break, nothing marks a line end and no space is added.
  EXPECT_EQ(PdfSearchableText::of("abcd", 4, {}).text, "abcd");
  // The cut at 3 lets in 'a', 'b' and the hyphen mark, which is dropped; the second fragment
  // starts at the cut and adds nothing.
  const PdfSearchableText cut = PdfSearchableText::of("ab\uFFFEcd", 3, {3, 2});
  EXPECT_EQ(cut.text, "ab");
  EXPECT_EQ(cut.sources, (std::vector<int>{0, 1}));
}

// A page that the search reads without its boxes may only be passed by
// where its searchable text lacks the query.
TEST(PdfSearchableText, TheLinelessTextHoldsEveryQueryTheSearchableTextHolds) {
  struct Case {
    QStringList fragments;
    QString query;
    bool searchable;
  };
  const Case cases[] = {
      {{"ando", "fthe"}, "o f", true},     {{"ando", "fthe"}, "of", false},
      {{"exam\uFFFE", "ple"}, "example", true}, {{"end.\r\n", "Next"}, "end. next", true},
      {{"学", "习"}, "学习", true},         {{"a", " ", "b"}, "a  b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    const Fragments text = Fragments::of(c.fragments);
    EXPECT_EQ(text.searchable().text.contains(c.query, Qt::CaseInsensitive), c.searchable);
    // The rule runs one way. "o f" must be found although the full text reads "andofthe", while a
    // page let through without holding the query only costs a needless read, so the other rows are
    // not checked.
    if (c.searchable) EXPECT_TRUE(PdfSearchableText::pageHolding(c.query)(text.fullText));
  }
  EXPECT_EQ(PdfSearchableText::linelessTextOf("exam\uFFFE\r\nple"), "example");
  EXPECT_FALSE(PdfSearchableText::holdsQuery("zebra", "lion"));
  EXPECT_FALSE(PdfSearchableText::holdsQuery("zebra", ""));
}

TEST(PdfLineJoiner, CopiedLinesStayLinesWhateverTheirScript) {
  // A line end is written as a newline here, and false keeps that newline even between Chinese
  // characters.
  PdfLineJoiner copied(u'\n', false);
  copied.add(QChar(u'学'), 0);
  copied.endLine();
  copied.add(QChar(u'习'), 1);
  copied.add(QChar(u'\uFFFE'), 2);
  copied.endLine();
  copied.add(QChar(u'x'), 3);
  // The hyphen mark still joins its lines: 'x' follows directly, and source 2 is missing.
  EXPECT_EQ(copied.written().text, "学\n习x");
  EXPECT_EQ(copied.written().sources, (std::vector<int>{0, none, 1, 3}));
}

TEST(PdfLineJoiner, AFragmentStartsALineWhereNoSpaceStandsOnEitherSide) {
  EXPECT_TRUE(PdfLineJoiner::startsLine("abcd", 2));
  EXPECT_FALSE(PdfLineJoiner::startsLine("ab d", 3));
  // The space may stand on either side: before index 3 in the row above, at index 2 itself here.
  // Index 0 has no character before it.
  EXPECT_FALSE(PdfLineJoiner::startsLine("ab d", 2));
  EXPECT_FALSE(PdfLineJoiner::startsLine("abcd", 0));
}

}  // namespace
