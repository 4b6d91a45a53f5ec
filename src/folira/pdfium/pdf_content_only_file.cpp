/*
 * Builds the file in one pass, numbering objects in the order they are appended and noting where
 * each one starts. References are computed ahead from the page index, so the order of the appends
 * must match that numbering. The noted offsets then become the cross-reference table.
 */
#include "folira/pdfium/pdf_content_only_file.h"

namespace {

// The catalogue and the page tree come first; each page is followed by its
// content stream.
constexpr int kPagesNumber = 2;
constexpr int kFirstPageNumber = 3;

// Page 0 is object 3 with its content in 4, page 1 is object 5 with its content in 6.
int pageNumber(std::size_t index) { return kFirstPageNumber + 2 * int(index); }

QByteArray reference(int number) { return QByteArray::number(number) + " 0 R"; }

}  // namespace

QByteArray PdfContentOnlyFile::bytes(const std::vector<QByteArray>& contents) {
  QByteArray out = "%PDF-1.7\n";
  std::vector<qsizetype> offsets;
  const auto object = [&](const QByteArray& body) {
    // Pushing the offset first makes the list's size the new object's number, counted from 1.
    offsets.push_back(out.size());
    out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<</Type /Catalog /Pages " + reference(kPagesNumber) + ">>");
  QByteArray kids;
  for (std::size_t index = 0; index < contents.size(); ++index) kids += reference(pageNumber(index)) + ' ';
  object("<</Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(contents.size())) + ">>");
  for (std::size_t index = 0; index < contents.size(); ++index) {
    object("<</Type /Page /Parent " + reference(kPagesNumber) + " /MediaBox [0 0 612 792] /Contents " +
           reference(pageNumber(index) + 1) + ">>");
    object("<</Length " + QByteArray::number(contents[index].size()) + ">>\nstream\n" + contents[index] +
           "\nendstream");
  }
  const qsizetype crossReference = out.size();
  // One more than the objects, for the free entry 0: two pages make six objects and a size of 7.
  out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f\r\n";
  // The two-byte line end brings each entry to the required 20 bytes.
  for (const qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
  out += "trailer\n<</Size " + QByteArray::number(qsizetype(offsets.size() + 1)) + " /Root " +
         reference(1) + ">>\nstartxref\n" + QByteArray::number(crossReference) + "\n%%EOF\n";
  return out;
}
