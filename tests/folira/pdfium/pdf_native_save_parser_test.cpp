/*
 * Parses short pieces of PDF syntax and writes them out again, to show that tokens keep their
 * spelling, that references alone are renumbered and that broken syntax raises.
 */
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_save_parser.h"

#include <gtest/gtest.h>

namespace {

QByteArray rewritten(const QByteArray& text) { return PdfNativeSaveParser(text, 0).value().written(); }

struct SyntaxCase {
  QByteArray text;
  QByteArray written;
};

TEST(PdfNativeSaveParser, WritesWhatItReadsInTheSameSpelling) {
  // Spaces before a name and comments are dropped. "1 2 3 0 R" needs reading ahead: only after the
  // R is it clear that 3 0 belongs to a reference while 1 and 2 are numbers.
  const SyntaxCase cases[] = {
      {"<</Type /Page /Parent 3 0 R /Rotate 90>>", "<</Type /Page/Parent 3 0 R/Rotate 90>>"},
      {"[1 2 R 0 -1.5 .25 +3]", "[1 2 R 0 -1.5 .25 +3]"},
      {"[1 2 3 0 R]", "[1 2 3 0 R]"},
      {"(a (nested) \\) string\\\\)", "(a (nested) \\) string\\\\)"},
      {"<</A <48656c6c6f> /B<</C true /D null>>>>", "<</A <48656c6c6f>/B <</C true/D null>>>>"},
      {"% a comment\n/Name#20With#2fEscapes", "/Name#20With#2fEscapes"},
      {"<<>>", "<<>>"},
  };
  for (const SyntaxCase& syntax : cases) EXPECT_EQ(rewritten(syntax.text), syntax.written) << syntax.text.constData();
}

TEST(PdfNativeSaveParser, ReferencesAreRenumberedAndNumbersAreNot) {
  const PdfNativeSaveValue value = PdfNativeSaveParser("<</A [5 0 R 5 0] /B 7 0 R /C 5>>", 0).value();
  const PdfNativeSaveValue renumbered =
      value.withReferences([](const PdfNativeSaveValue& reference) {
        return PdfNativeSaveValue::reference(reference.number + 100);
      });
  // The pair 5 0 without an R stays two numbers, as does the single 5.
  EXPECT_EQ(renumbered.written(), "<</A [105 0 R 5 0]/B 107 0 R/C 5>>");
}

TEST(PdfNativeSaveParser, CutSyntaxRaises) {
  for (const QByteArray text : {"<</A 1", "[1 2", "(open", "<abc", "<<1 2>>", "bogus"})
    EXPECT_THROW(PdfNativeSaveParser(text, 0).value(), PdfException) << text.constData();
}

}  // namespace
