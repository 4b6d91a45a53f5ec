/*
 * Reads a page's links through PDFium in two independent ways. For annotations, each one is
 * opened, its rectangle is taken, and a destination is looked for before a URI. For web links, the
 * page's text is loaded and the addresses PDFium detects in it are fetched by index with their
 * boxes. Both paths pass their address text through the same strict URL check. Pages, text pages,
 * annotations and link lists sit in owning handles that are declared parent first, so they close
 * in the reverse order, child before parent.
 */
#include "folira/pdfium/pdf_link_reader.h"

#include "folira/pdfium/pdf_dest_reader.h"
#include "folira/pdfium/pdfium_handle.h"

#include <algorithm>

namespace PdfLinkReader {

namespace {

// Strict mode makes QUrl refuse malformed text instead of repairing it. Empty text gives none as
// well, which is how a failed webLinkUrl ends up skipped.
std::optional<QUrl> parseUri(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isEmpty()) return std::nullopt;
  return url;
}

// A link can hold its destination directly or inside a go-to action; the direct one wins. Null
// means neither was found, and linkOf then tries the URI.
pdfium::Dest* destOf(const pdfium::Api& api, pdfium::Document* document, pdfium::Link* link) {
  if (pdfium::Dest* dest = api.FPDFLink_GetDest(document, link)) return dest;
  pdfium::Action* action = api.FPDFLink_GetAction(link);
  if (action && api.FPDFAction_GetType(action) == pdfium::actionGoTo)
    return api.FPDFAction_GetDest(document, action);
  return nullptr;
}

std::optional<QUrl> uriOf(const pdfium::Api& api, pdfium::Document* document, pdfium::Link* link) {
  pdfium::Action* action = api.FPDFLink_GetAction(link);
  if (!action || api.FPDFAction_GetType(action) != pdfium::actionUri) return std::nullopt;
  // The first call, without a buffer, asks for the size in bytes including the closing NUL: a
  // 10-byte URI reports 11. The second call fills a buffer of that size.
  const unsigned long length = api.FPDFAction_GetURIPath(document, action, nullptr, 0);
  if (length == 0) return std::nullopt;
  std::vector<char> bytes(length, '\0');
  api.FPDFAction_GetURIPath(document, action, bytes.data(), length);
  // Cuts at the first NUL so that the terminator does not become part of the QString.
  const auto end = std::find(bytes.begin(), bytes.end(), '\0');
  return parseUri(QString::fromUtf8(bytes.data(), end - bytes.begin()));
}

// Top and bottom put in order; left and right as PDFium gives them.
PdfRect annotationRect(const pdfium::Api& api, pdfium::Annotation* annotation) {
  // With top 100 and bottom 120 the result has top 120 and bottom 100, since y grows upwards in
  // PDF space.
  pdfium::RectF box{};
  api.FPDFAnnot_GetRect(annotation, &box);
  return {box.left, std::max(box.top, box.bottom), box.right, std::min(box.top, box.bottom)};
}

std::optional<PdfLink> linkOf(const pdfium::Api& api, pdfium::Document* document,
                              pdfium::Annotation* annotation) {
  const PdfRect rect = annotationRect(api, annotation);
  // Null for an annotation that is not a link, such as a note or a highlight.
  pdfium::Link* link = api.FPDFAnnot_GetLink(annotation);
  if (!link) return std::nullopt;
  // Finding a destination settles the matter: the URI is not tried afterwards, even if the
  // destination yields no readable target.
  if (pdfium::Dest* dest = destOf(api, document, link))
    return PdfLink{std::nullopt, PdfDestReader::_pdfDestFromDest(api, document, dest), {rect}};
  if (std::optional<QUrl> url = uriOf(api, document, link)) return PdfLink{url, std::nullopt, {rect}};
  return std::nullopt;
}

QString webLinkUrl(const pdfium::Api& api, pdfium::PageLink* links, int index) {
  // Here the size counts UTF-16 units, not bytes, and again includes the terminator.
  const int length = api.FPDFLink_GetURL(links, index, nullptr, 0);
  if (length <= 0) return {};
  std::vector<unsigned short> units(size_t(length), 0);
  api.FPDFLink_GetURL(links, index, units.data(), length);
  const auto end = std::find(units.begin(), units.end(), 0);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), end - units.begin());
}

std::vector<PdfRect> webLinkRects(const pdfium::Api& api, pdfium::PageLink* links, int index) {
  std::vector<PdfRect> rects;
  const int count = api.FPDFLink_CountRects(links, index);
  for (int rectIndex = 0; rectIndex < count; ++rectIndex) {
    // One address can span several boxes, for instance when it wraps onto a second line; all of
    // them go into the same link.
    double left = 0, top = 0, right = 0, bottom = 0;
    api.FPDFLink_GetRect(links, index, rectIndex, &left, &top, &right, &bottom);
    rects.push_back({left, top, right, bottom});
  }
  return rects;
}

}  // namespace

std::vector<PdfLink> annotationLinks(const pdfium::Api& api, uintptr_t document, int pageNumber) {
  const PdfiumHandle<pdfium::Page> page = loadPdfiumPage(api, document, pageNumber);
  auto* handle = fromAddress<pdfium::Document>(document);
  std::vector<PdfLink> links;
  const int count = api.FPDFPage_GetAnnotCount(page.get());
  for (int index = 0; index < count; ++index) {
    // Scoped to one pass of the loop, so an annotation is closed before the next is opened and
    // before the page itself closes.
    const PdfiumHandle<pdfium::Annotation> annotation(api.FPDFPage_GetAnnot(page.get(), index),
                                                      api.FPDFPage_CloseAnnot);
    if (!annotation) continue;
    if (std::optional<PdfLink> link = linkOf(api, handle, annotation.get()))
      links.push_back(std::move(*link));
  }
  return links;
}

std::vector<PdfLink> webLinks(const pdfium::Api& api, uintptr_t document, int pageNumber) {
  const PdfiumHandle<pdfium::Page> page = loadPdfiumPage(api, document, pageNumber);
  const PdfiumHandle<pdfium::TextPage> textPage = loadPdfiumTextPage(api, page.get());
  if (!textPage) return {};
  // The link list is built from the text page, so it is declared after it and closed before it.
  const PdfiumHandle<pdfium::PageLink> found(api.FPDFLink_LoadWebLinks(textPage.get()),
                                             api.FPDFLink_CloseWebLinks);
  if (!found) return {};
  std::vector<PdfLink> links;
  const int count = api.FPDFLink_CountWebLinks(found.get());
  for (int index = 0; index < count; ++index) {
    // One bad address in a page's text must not cost the page its other links.
    if (std::optional<QUrl> url = parseUri(webLinkUrl(api, found.get(), index)))
      links.push_back({url, std::nullopt, webLinkRects(api, found.get(), index)});
  }
  return links;
}

}  // namespace PdfLinkReader
