/*
 * Copies a value with its referenced objects into an update of the same file and checks the
 * numbers given to the copies. The copier hands out new numbers from objectCount() on, and the
 * update then writes the objects it has gathered.
 */
#include "folira/pdfium/pdf_native_save_copier.h"
#include "folira/pdfium/pdf_native_save_parser.h"

#include "folira/pdfium/support/test_pdf.h"

#include <gtest/gtest.h>

namespace {

using test_pdf::Builder;

QByteArray ref(int number) { return QByteArray::number(number) + " 0 R"; }

TEST(PdfNativeSaveCopier, CopiesObjectsThatLeadBackToThemselvesAndWritesEqualObjectsOnce) {
  Builder builder({{}});
  const int first = builder.nextObjectNumber();
  builder.addObject("<< /Next " + ref(first + 1) + " >>");
  builder.addObject("<< /Next " + ref(first) + " >>");
  builder.addObject("<< /Same true >>");
  builder.addObject("<< /Same true >>");
  const PdfNativeSaveFile file(builder.build());
  PdfNativeSaveUpdate update(file);
  PdfNativeSaveCopier copier(file, update);

  const QByteArray list = "[" + ref(first) + " " + ref(first + 2) + " " + ref(first + 3) + " " + ref(first) + "]";
  const PdfNativeSaveValue copied = copier.copied(PdfNativeSaveParser(list, 0).value());

  const int size = file.objectCount();
  // The two objects that refer to each other become size and size + 1. The equal pair shares size
  // + 2, so number size + 3 stays free and becomes /Size.
  EXPECT_EQ(copied.written(), "[" + ref(size) + " " + ref(size + 2) + " " + ref(size + 2) + " " + ref(size) + "]");
  const QByteArray appended = update.written();
  EXPECT_TRUE(appended.contains(QByteArray::number(size) + " 0 obj\r\n<</Next " + ref(size + 1) + ">>"));
  EXPECT_TRUE(appended.contains(QByteArray::number(size + 1) + " 0 obj\r\n<</Next " + ref(size) + ">>"));
  EXPECT_FALSE(appended.contains(QByteArray::number(size + 3) + " 0 obj"));
  EXPECT_TRUE(appended.contains("/Size " + QByteArray::number(size + 3)));
}

}  // namespace
