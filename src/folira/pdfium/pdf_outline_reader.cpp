/*
 * Reads a document's bookmarks into a tree of titles, destinations and children. read() starts one
 * walk at the null parent, which PDFium takes as the root, and siblings() calls itself for the
 * children of each bookmark. The visited set serves the whole walk, so a bookmark met again
 * anywhere ends the chain it is met in.
 */
#include "folira/pdfium/pdf_outline_reader.h"

#include "folira/pdfium/pdf_dest_reader.h"
#include "folira/pdfium/pdfium_handle.h"

#include <algorithm>
#include <unordered_set>

namespace PdfOutlineReader {

namespace {

QString titleOf(const pdfium::Api& api, pdfium::Bookmark* bookmark) {
  const unsigned long byteCount = api.FPDFBookmark_GetTitle(bookmark, nullptr, 0);
  // PDFium counts bytes of UTF-16 with the terminator: "Ab" is 6 bytes, three units, and the
  // search for the zero unit below cuts off the last.
  if (byteCount < 2) return {};
  std::vector<char16_t> units(byteCount / 2, u'\0');
  api.FPDFBookmark_GetTitle(bookmark, units.data(), byteCount);
  const auto end = std::find(units.begin(), units.end(), u'\0');
  return QString::fromUtf16(units.data(), end - units.begin());
}

class OutlineWalk {
 public:
  OutlineWalk(const pdfium::Api& api, pdfium::Document* document) : _api(api), _document(document) {}

  std::vector<PdfOutlineNode> siblings(pdfium::Bookmark* parent, int depth) {
    std::vector<PdfOutlineNode> nodes;
    // Bookmarks at the limit are dropped, but their parent keeps its place.
    if (depth >= kMaxDepth) return nodes;
    for (pdfium::Bookmark* bookmark = _api.FPDFBookmark_GetFirstChild(_document, parent);
         bookmark && _visited.insert(bookmark).second;
         bookmark = _api.FPDFBookmark_GetNextSibling(_document, bookmark)) {
      PdfOutlineNode node{titleOf(_api, bookmark),
                          PdfDestReader::_pdfDestFromDest(
                              _api, _document, _api.FPDFBookmark_GetDest(_document, bookmark)),
                          {}};
      node.children = siblings(bookmark, depth + 1);
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

 private:
  const pdfium::Api& _api;
  pdfium::Document* _document;
  std::unordered_set<pdfium::Bookmark*> _visited;
};

}  // namespace

std::vector<PdfOutlineNode> read(const pdfium::Api& api, uintptr_t document) {
  return OutlineWalk(api, fromAddress<pdfium::Document>(document)).siblings(nullptr, 0);
}

}  // namespace PdfOutlineReader
