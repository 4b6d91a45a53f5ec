#include "folira/pdfium/pdf_content_transform_scan.h"

#include <gtest/gtest.h>

namespace {

struct ScanCase {
  const char* name;
  std::vector<QByteArrayView> streams;
  bool untransformed;
};

class ContentTransformScan : public testing::TestWithParam<ScanCase> {};

TEST_P(ContentTransformScan, TellsWhetherTheContentEndsUntransformed) {
  EXPECT_EQ(PdfContentTransformScan::endsUntransformed(GetParam().streams), GetParam().untransformed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTransformScan,
    testing::Values(
        ScanCase{"empty", {}, true},
        ScanCase{"restored", {"q 1 0 0 1 5 5 cm 0 0 m 9 9 l S Q"}, true},
        ScanCase{"applied", {"1 0 0 1 5 5 cm"}, false},
        ScanCase{"notRestored", {"q 2 0 0 2 0 0 cm"}, false},
        ScanCase{"appliedAfterRestore", {"q Q 1 0 0 1 5 5 cm"}, false},
        ScanCase{"nestedAndAnExtraRestore", {"q q 2 0 0 2 0 0 cm Q 1 0 0 1 3 3 cm Q Q"}, true},
        ScanCase{"restoreOfNothingThenApplied", {"Q 1 0 0 1 5 5 cm"}, false},
        ScanCase{"restoredInALaterStream", {"q 1 0 0 1 5 5 cm", "Q"}, true},
        ScanCase{"wordsInStringsAndComments",
                 {"BT (cm \\) Q \\(cm) Tj [(x) -5 (cm)] TJ <636d> Tj ET % 1 0 0 1 5 5 cm\n"}, true},
        ScanCase{"nestedParentheses", {"BT (a (b) cm) Tj ET"}, true},
        ScanCase{"markedContentProperties", {"/P <</MCID 0 /Alt (cm)>> BDC EMC"}, true},
        ScanCase{"inlinePicture", {"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI"}, false},
        ScanCase{"operatorInAnArray", {"[1 cm] TJ"}, false},
        ScanCase{"unterminatedString", {"BT (open Tj ET"}, false},
        ScanCase{"strayClosing", {"q ] Q"}, false}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
