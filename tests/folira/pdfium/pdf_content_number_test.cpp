#include "folira/pdfium/pdf_content_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Spelling {
  float value;
  const char* text;
};

// The spellings PDFium itself writes for these values in generated content
// (and for the values it cannot write, the nearest it can).
TEST(PdfContentNumber, SpellsFloatsAsTheEngineDoes) {
  const std::vector<Spelling> cases = {
      {0, "0"},
      {-0.0f, "0"},
      {60, "60"},
      {1.5f, "1.5"},
      {0.5f, ".5"},
      {31 / 255.0f, ".121568628"},
      {224 / 255.0f, ".87843138"},
      {150 / 255.0f, ".58823532"},
      {60.1f, "60.099998"},
      {753.6f, "753.59998"},
      {499.4231f, "499.4231"},
      {-23.641617f, "-23.641617"},
      {34.3f, "34.299999"},
      {1e10f, "10000000000"},
      {std::numeric_limits<float>::infinity(), "340282350000000000000000000000000000000"},
      {std::nanf(""), "0"},
      // Nine digits and the largest that get only eight.
      {1e8f, "100000000"},
      {123456789.0f, "123456792"},
      {167772144.0f, "167772144"},
      {1.67772162f, "1.6777216"},
      {.99999994f, ".99999994"},
      {.1f, ".100000001"},
      {99999.99f, "99999.992"},
      {12345.678f, "12345.6777"},
      {1234567.9f, "1234567.88"},
      {3e9f, "3000000000"},
      {-.75f, "-.75"},
      {.000123456f, ".000123456004"},
      {1e-30f, ".000000000000000000000000000001"},
      {std::numeric_limits<float>::min(), ".0000000000000000000000000000000000000117549435"},
      {-std::numeric_limits<float>::denorm_min(), "-.00000000000000000000000000000000000000000000140129846"},
  };
  QByteArray expected = "x ";
  for (const Spelling& spelling : cases) {
    QByteArray out = "x ";
    appendPdfContentNumber(out, spelling.value);
    EXPECT_EQ(out, QByteArray("x ") + spelling.text) << spelling.value;
    expected += spelling.text;
  }
  // Written one after another in place, each leaves the ones before it whole.
  QByteArray written(cases.size() * kPdfContentNumberMaxLength, '\0');
  char* end = written.data();
  for (const Spelling& spelling : cases) end = writePdfContentNumber(end, spelling.value);
  written.resize(end - written.constData());
  EXPECT_EQ("x " + written, expected);
}

}  // namespace
