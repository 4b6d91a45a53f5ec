#include "folira/pdfium/pdf_content_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Spelling {
  float value;
  const char* text;
};

// The spellings PDFium itself writes for these values in generated content
// (and for the values it cannot write, the nearest it can).
TEST(PdfContentNumber, SpellsFloatsAsTheEngineDoes) {
  const Spelling cases[] = {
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
  };
  for (const Spelling& spelling : cases) {
    QByteArray out = "x ";
    appendPdfContentNumber(out, spelling.value);
    EXPECT_EQ(out, QByteArray("x ") + spelling.text) << spelling.value;
  }
}

}  // namespace
