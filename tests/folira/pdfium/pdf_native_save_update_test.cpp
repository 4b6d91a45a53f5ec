/*
 * Checks a PDF update that mixes compressed streams with plainly written objects. The test adds
 * everything first, serialises it with one written() call, then searches those bytes for each
 * expected object under the number its add call returned. Expected stream bodies are compressed
 * again from the same input, so a match also needs compression to be repeatable.
 */
#include "folira/pdfium/pdf_native_flate.h"
#include "folira/pdfium/pdf_native_save_file.h"
#include "folira/pdfium/pdf_native_save_update.h"

#include "folira/pdfium/support/test_pdf.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The length grows with the index so that repeated digits never coincide: 1 gives 201 ones, 11
// gives 422. Equal data under an equal dictionary would make two streams share a number.
QByteArray dataOf(int index) { return QByteArray::number(index).repeated(200 + index); }

PdfNativeSaveValue pictureDictionary(int width) {
  PdfNativeSaveValue dictionary = PdfNativeSaveValue::dictionary();
  dictionary.set("Width", PdfNativeSaveValue::atom(QByteArray::number(width)));
  return dictionary;
}

// More streams than are compressed at once, between objects written as
// they are: every stream keeps the number it was given, with its own
// dictionary and data, and an equal stream is written once.
TEST(PdfNativeSaveUpdate, CompressedStreamsKeepTheirNumbersAndEqualOnesShareOne) {
  const PdfNativeSaveFile base(test_pdf::Builder({{}}).build());
  PdfNativeSaveUpdate update(base);
  struct Added {
    int number;
    int width;
    QByteArray data;
  };
  std::vector<Added> added;
  std::vector<int> plain;
  for (int index = 0; index < 200; ++index) {
    added.push_back({update.addCompressed(pictureDictionary(index % 3), dataOf(index)), index % 3, dataOf(index)});
    if (index % 10 == 0) plain.push_back(update.add("<</Index " + QByteArray::number(index) + ">>"));
  }
  EXPECT_EQ(update.addCompressed(pictureDictionary(5 % 3), dataOf(5)), added[5].number);
  EXPECT_NE(update.addCompressed(pictureDictionary(1 + 5 % 3), dataOf(5)), added[5].number)
      << "the same data under another dictionary is another stream";
  const int next = update.reserve();

  const QByteArray appended = update.written();
  const auto offsetOf = [&](int number, const QByteArray& body) {
    return appended.indexOf(QByteArray::number(number) + " 0 obj\r\n" + body + "\r\nendobj\r\n");
  };
  // A missing object gives offset -1, which is never greater than previous, so one comparison
  // checks both presence and rising order.
  qsizetype previous = -1;
  for (const Added& stream : added) {
    const QByteArray compressed = PdfNativeFlate::compressed(stream.data);
    const qsizetype offset =
        offsetOf(stream.number, PdfNativeSaveUpdate::streamBody(
                                    PdfNativeFlate::streamDictionary(pictureDictionary(stream.width), compressed.size()),
                                    compressed));
    EXPECT_GT(offset, previous) << stream.number;
    previous = offset;
  }
  for (std::size_t index = 0; index < plain.size(); ++index)
    EXPECT_GE(offsetOf(plain[index], "<</Index " + QByteArray::number(index * 10) + ">>"), 0) << index;
  // 200 looped streams, 20 plain objects and the stream of width 3 make 221; neither the repeated
  // stream nor the reserved number adds a body.
  EXPECT_EQ(appended.count(" 0 obj\r\n"), qsizetype(added.size() + plain.size() + 1));
  EXPECT_TRUE(appended.contains("/Size " + QByteArray::number(next + 1)));
}

}  // namespace
