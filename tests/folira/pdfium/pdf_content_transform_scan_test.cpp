/*
 * Runs PdfContentTransformScan over short content streams and compares what it extracts: the q, Q
 * and cm operators, one per line with the operands of cm, and whether a transformation is still in
 * force at the end. Each ScanCase row is one run of the single parameterized test, named after the
 * row.
 */
#include "folira/pdfium/pdf_content_transform_scan.h"

#include <gtest/gtest.h>

namespace {

struct ScanCase {
  const char* name;
  // The streams are read as one content: "1 0 0 1 5" and " 5 cm" in separate streams make a single
  // cm. The views own nothing, so a row needs text that outlives it, as literals do.
  std::vector<QByteArrayView> streams;
  // Null when the content cannot be followed.
  const char* operators;
  // In "q q ... cm Q ... cm Q Q" the second cm belongs to the outer q, which the second Q ends, so
  // this is false; the third Q is listed although nothing is left to restore.
  bool transformed = false;
};

class ContentTransformScan : public testing::TestWithParam<ScanCase> {};

TEST_P(ContentTransformScan, FindsTheTransformationOperatorsAndWhetherTheContentEndsTransformed) {
  const std::optional<PdfContentTransformScan::Result> scanned = PdfContentTransformScan::scan(GetParam().streams);
  ASSERT_EQ(scanned.has_value(), GetParam().operators != nullptr);
  // Rows that cannot be followed end here, so their transformed value is not compared.
  if (!scanned) return;
  EXPECT_EQ(scanned->operators, QByteArray(GetParam().operators));
  EXPECT_EQ(scanned->transformed, GetParam().transformed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTransformScan,
    testing::Values(
        ScanCase{"empty", {}, ""},
        ScanCase{"restored", {"q 1 0 0 1 5 5 cm 0 0 m 9 9 l S Q"}, "q\n1 0 0 1 5 5 cm\nQ\n"},
        ScanCase{"applied", {"/GS1 gs 1 0 0 -1 10 832.5 cm"}, "1 0 0 -1 10 832.5 cm\n", true},
        ScanCase{"notRestored", {"q 2 0 0 2 0 0 cm"}, "q\n2 0 0 2 0 0 cm\n", true},
        ScanCase{"appliedAfterRestore", {"q Q 1 0 0 1 5 5 cm"}, "q\nQ\n1 0 0 1 5 5 cm\n", true},
        ScanCase{"nestedAndAnExtraRestore", {"q q 2 0 0 2 0 0 cm Q 1 0 0 1 3 3 cm Q Q"},
                 "q\nq\n2 0 0 2 0 0 cm\nQ\n1 0 0 1 3 3 cm\nQ\nQ\n"},
        ScanCase{"restoreOfNothingThenApplied", {"Q 1 0 0 1 5 5 cm"}, "Q\n1 0 0 1 5 5 cm\n", true},
        ScanCase{"restoredInALaterStream", {"q 1 0 0 1 5", " 5 cm", "Q"}, "q\n1 0 0 1 5 5 cm\nQ\n"},
        ScanCase{"wordsInStringsAndComments",
                 {"BT (cm \\) Q \\(cm) Tj [(x) -5 (cm)] TJ <636d> Tj ET % 1 0 0 1 5 5 cm\n"}, ""},
        ScanCase{"nestedParentheses", {"BT (a (b) cm) Tj ET"}, ""},
        ScanCase{"markedContentProperties", {"/P <</MCID 0 /Alt (cm)>> BDC EMC"}, ""},
        ScanCase{"inlinePicture", {"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI"}, nullptr},
        ScanCase{"operatorInAnArray", {"[1 cm] TJ"}, nullptr},
        ScanCase{"unterminatedString", {"BT (open Tj ET"}, nullptr},
        ScanCase{"strayClosing", {"q ] Q"}, nullptr},
        ScanCase{"tooFewOperands", {"1 0 0 1 5 cm"}, nullptr},
        ScanCase{"otherOperands", {"1 0 0 1 5 /X cm"}, nullptr}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
