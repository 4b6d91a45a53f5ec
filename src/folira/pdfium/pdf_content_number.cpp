#include "folira/pdfium/pdf_content_number.h"

#include <cfloat>
#include <cmath>

namespace {

// Significant digits tried first.
constexpr int kDigits = 9;
// The largest integer of nine digits a float's 24-bit significand still
// tells apart from its neighbours, times ten.
constexpr int kNineDigitLimit = 167772159;
constexpr double kLog10Of2 = 0.3010299956639812;

double powerOfTen(int exponent) {
  double value = 1.0;
  for (; exponent > 0; --exponent) value *= 10.0;
  for (; exponent < 0; ++exponent) value /= 10.0;
  return value;
}

}  // namespace

void appendPdfContentNumber(QByteArray& out, float value) {
  if (value == INFINITY) value = FLT_MAX;
  if (value == -INFINITY) value = -FLT_MAX;
  if (!std::isfinite(value) || value == 0.0f) {
    out += '0';
    return;
  }
  // A sign, a point, up to 45 zeros after it and nine digits.
  char text[64];
  char* end = text;
  if (value < 0) {
    *end++ = '-';
    value = -value;
  }
  int binaryExponent = 0;
  std::frexp(value, &binaryExponent);
  const int decimalExponent = int(std::floor(kLog10Of2 * binaryExponent));
  int shift = decimalExponent - (kDigits - 1);
  const double scale = powerOfTen(-shift);
  long long digits = static_cast<long long>(value * scale + 0.5);
  if (digits > kNineDigitLimit) {
    shift += 1;
    digits = static_cast<long long>(value * (scale * 0.1) + 0.5);
  }
  while (digits % 10 == 0) {
    digits /= 10;
    ++shift;
  }
  char reversed[kDigits + 1];
  int count = 0;
  for (; digits > 0; digits /= 10) reversed[count++] = char('0' + digits % 10);
  const int beforePoint = count + shift;
  if (beforePoint <= 0) {
    *end++ = '.';
    for (int zero = 0; zero < -beforePoint; ++zero) *end++ = '0';
  }
  for (int index = count - 1; index >= 0; --index) {
    *end++ = reversed[index];
    if (index == count - beforePoint && index > 0) *end++ = '.';
  }
  for (int zero = 0; zero < shift; ++zero) *end++ = '0';
  out.append(text, end - text);
}
