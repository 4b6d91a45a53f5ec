#include "folira/pdfium/pdf_content_number.h"

#include <cfloat>
#include <cmath>

namespace {

// Significant digits tried first.
constexpr int kDigits = 9;
// The largest integer of nine digits a float's 24-bit significand still
// tells apart from its neighbours, times ten.
constexpr int kNineDigitLimit = 167772159;

double powerOfTen(int exponent) {
  double value = 1.0;
  for (; exponent > 0; --exponent) value *= 10.0;
  for (; exponent < 0; ++exponent) value /= 10.0;
  return value;
}

void appendZeros(QByteArray& out, int count) {
  for (; count > 0; --count) out += '0';
}

}  // namespace

void appendPdfContentNumber(QByteArray& out, float value) {
  if (value == INFINITY) value = FLT_MAX;
  if (value == -INFINITY) value = -FLT_MAX;
  if (!std::isfinite(value) || value == 0.0f) {
    out += '0';
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
  int binaryExponent = 0;
  std::frexp(value, &binaryExponent);
  const int decimalExponent = int(std::floor(std::log10(2.0) * binaryExponent));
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
  const QByteArray text = QByteArray::number(digits);
  if (shift >= 0) {
    out += text;
    appendZeros(out, shift);
    return;
  }
  const qsizetype beforePoint = text.size() + shift;
  if (beforePoint > 0) {
    out += QByteArrayView(text).first(beforePoint);
    out += '.';
    out += QByteArrayView(text).sliced(beforePoint);
    return;
  }
  out += '.';
  appendZeros(out, int(-beforePoint));
  out += text;
}
