/*
 * Gets the content of all text runs from the engine and deals it out by page. The constructor
 * collects the font keys, generates and saves a scratch document with one blank page per font,
 * reads that file back and matches its lines to the runs. Generating and matching both walk the
 * runs with forEachRun(), and this common order is all that ties a line to its run. linesOf() then
 * puts a page's own resource names into its lines, and the callbacks it registers copy the objects
 * behind them.
 */
#include "folira/pdfium/pdf_native_text_lines.h"

#include "folira/pdfium/pdf_document_file_writer.h"
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_content_writer.h"
#include "folira/pdfium/pdf_native_flate.h"
#include "folira/pdfium/pdf_native_font_cache.h"
#include "folira/pdfium/pdf_native_stream_writer.h"
#include "folira/pdfium/pdfium_handle.h"

#include <algorithm>

namespace {

// What the engine generates for the empty path that opens each blank page,
// after the page's reset of the graphics state; each run follows on a line
// of its own.
constexpr QByteArrayView kOpeningMarker = "q 0 0 0 rg 0 0 0 RG 0 0 m n Q\n";
// The first newline ends the last run's line; the Q closes the state that the page's opening
// saved.
constexpr QByteArrayView kClosing = "\nQ\n";
// The runs draw nowhere the size of their blank page matters.
constexpr double kBlankWidth = 612;
constexpr double kBlankHeight = 792;
// The kinds of resources a run names.
constexpr const char* kRunResources[] = {"ExtGState", "Font"};

[[noreturn]] void failGenerated() { throw PdfException(QStringLiteral("页面内容生成后的内容流有误")); }

// Visits the drawn runs by page and then in drawing order, passing the position of the page in
// `pages`. Changing this order for one caller alone would give runs the wrong lines.
template <typename Visit>
void forEachRun(std::span<const PdfNativePage* const> pages, Visit visit) {
  for (std::size_t index = 0; index < pages.size(); ++index)
    for (const PdfNativeObject& object : pages[index]->objects)
      if (const PdfNativeTextObject* text = PdfNativeStreamWriter::drawnText(object)) visit(index, *text);
}

std::vector<QByteArrayView> linesAfterMarker(QByteArrayView content) {
  const qsizetype marker = content.indexOf(kOpeningMarker);
  if (marker < 0 || !content.endsWith(kClosing)) failGenerated();
  // Chops "Q\n" but leaves the newline before it, so a last line ends like the others: "A\nB\nQ\n"
  // after the marker becomes "A\nB\n" and gives the lines A and B. With no runs only "Q\n" follows
  // the marker, and nothing is left.
  const QByteArrayView runs = content.sliced(marker + kOpeningMarker.size()).chopped(kClosing.size() - 1);
  std::vector<QByteArrayView> lines;
  for (qsizetype start = 0; start < runs.size();) {
    const qsizetype end = runs.indexOf('\n', start);
    // The line is a view into `content`, which must outlive it.
    lines.push_back(runs.sliced(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

PdfNativeTextLines::PdfNativeTextLines(const pdfium::Api& api, PdfNativeArena& arena,
                                       std::span<const PdfNativePage* const> pages, PdfNativeSaveUpdate& update)
    : _api(api), _arena(arena), _linesByPage(pages.size()) {
  forEachRun(pages, [this](std::size_t, const PdfNativeTextObject& text) {
    // The position of a key here is also the number of its blank page and its index in _resources
    // and _contents.
    if (std::find(_fontKeys.begin(), _fontKeys.end(), text.fontKey) == _fontKeys.end())
      _fontKeys.push_back(text.fontKey);
  });
  // Without drawn text there is no scratch file; _linesByPage already holds an empty list for each
  // page, so linesOf() still answers.
  if (_fontKeys.empty()) return;
  _file.emplace(generated(pages));
  _copier.emplace(*_file, update);
  readLines(pages);
}

QByteArray PdfNativeTextLines::generated(std::span<const PdfNativePage* const> pages) {
  const PdfiumHandle<pdfium::Document> scratch(_api.FPDF_CreateNewDocument(), _api.FPDF_CloseDocument);
  if (!scratch) throw PdfException(QStringLiteral("创建页面内容文档失败"));
  // Declared after the document, so the cache is destroyed before the document closes.
  PdfNativeFontCache fonts(_api);
  for (std::size_t font = 0; font < _fontKeys.size(); ++font) {
    // The font's index is the page's index, which puts the blank pages in the order of _fontKeys.
    // The handle closes the page at the end of its round, while the document is still open.
    const PdfiumHandle<pdfium::Page> blank(_api.FPDFPage_New(scratch.get(), int(font), kBlankWidth, kBlankHeight),
                                           _api.FPDF_ClosePage);
    if (!blank) throw PdfException(QStringLiteral("创建文字内容页失败"));
    pdfium::PageObject* marker = _api.FPDFPageObj_CreateNewPath(0, 0);
    if (!marker) throw PdfException(QStringLiteral("FPDFPageObj_CreateNewPath failed."));
    // The empty path goes in before any run, so its known output marks where the runs begin. The
    // page owns it from here on.
    _api.FPDFPage_InsertObject(blank.get(), marker);
    forEachRun(pages, [&](std::size_t index, const PdfNativeTextObject& text) {
      if (text.fontKey != _fontKeys[font]) return;
      // A run is placed by the origin of the page it comes from, not of the blank page, so its
      // coordinates are already right for the page that receives the line.
      PdfNativeContentWriter::_insertNativeText(_arena, _api, scratch.get(), blank.get(), text, fonts,
                                                pages[index]->originY, pages[index]->originX);
    });
    // Inserted objects reach the page's content stream only through this call, so it has to come
    // before the document is saved.
    if (!_api.FPDFPage_GenerateContent(blank.get()))
      throw PdfException(QStringLiteral("FPDFPage_GenerateContent failed."));
  }
  std::optional<QByteArray> bytes = PdfDocumentFileWriter::bytes(_api, scratch.get());
  if (!bytes) throw PdfException(QStringLiteral("页面内容文档保存失败"));
  return std::move(*bytes);
}

void PdfNativeTextLines::readLines(std::span<const PdfNativePage* const> pages) {
  const std::vector<int> blanks = _file->pageNumbers();
  // The loops below pair blank pages with font keys by index, which needs equal counts.
  if (blanks.size() != _fontKeys.size()) throw PdfException(QStringLiteral("PDF 结构无法读取：页面数不一致"));
  for (const int number : blanks) {
    const PdfNativeSaveValue blank = _file->object(number).value;
    PdfNativeSaveValue resources = PdfNativeSaveValue::dictionary();
    const PdfNativeSaveValue own = _file->resourcesOf(blank);
    // The category may itself be a reference; it is resolved here so that renamedResource() can
    // look names up directly.
    for (const char* category : kRunResources)
      if (const PdfNativeSaveValue* named = own.find(category)) resources.set(category, _file->resolved(*named));
    _resources.push_back(std::move(resources));
    const std::vector<PdfNativeSaveValue> streams = _file->contentStreams(blank);
    if (streams.size() != 1 || !streams.front().isReference())
      throw PdfException(QStringLiteral("页面内容生成后的内容流数目有误"));
    _contents.push_back(PdfNativeFlate::inflated(_file->object(streams.front().number).streamData));
  }
  // Views are taken once _contents is complete. It is a member because the lines kept in
  // _linesByPage point into its bytes.
  std::vector<std::vector<QByteArrayView>> lines;
  for (const QByteArray& content : _contents) lines.push_back(linesAfterMarker(content));
  // Counts the lines used up per font. If page 0 has runs in fonts A and B and page 1 one in A,
  // blank page A holds two lines and B one: page 0 takes A's first and B's only line, page 1 A's
  // second.
  std::vector<std::size_t> taken(_fontKeys.size(), 0);
  forEachRun(pages, [&](std::size_t index, const PdfNativeTextObject& text) {
    const auto font = std::size_t(std::find(_fontKeys.begin(), _fontKeys.end(), text.fontKey) - _fontKeys.begin());
    if (taken[font] >= lines[font].size()) failGenerated();
    _linesByPage[index].push_back({font, lines[font][taken[font]++]});
  });
  // A line left over means the engine wrote more lines than there are runs, so the pairing cannot
  // be relied on.
  for (std::size_t font = 0; font < _fontKeys.size(); ++font)
    if (taken[font] != lines[font].size()) failGenerated();
}

std::vector<QByteArray> PdfNativeTextLines::linesOf(std::size_t index, PdfNativeStreamResources& resources) {
  std::vector<QByteArray> lines;
  for (const Line& line : _linesByPage.at(index)) lines.push_back(renamed(line, resources));
  return lines;
}

// The names in a run are those of its font and graphics states, each
// followed by a space.
QByteArray PdfNativeTextLines::renamed(const Line& line, PdfNativeStreamResources& resources) {
  const QByteArrayView text = line.text;
  QByteArray out;
  out.reserve(text.size() + 8);
  qsizetype from = 0;
  for (qsizetype slash = text.indexOf('/'); slash >= 0; slash = text.indexOf('/', from)) {
    const qsizetype end = text.indexOf(' ', slash);
    if (end < 0) failGenerated();
    out += text.sliced(from, slash + 1 - from);
    out += renamedResource(line.font, text.sliced(slash + 1, end - slash - 1), resources);
    // Resumes at the space, which is copied with the next piece: "/X 12 Tf" with X renamed to Y
    // gives "/", "Y" and " 12 Tf".
    from = end;
  }
  out += text.sliced(from);
  return out;
}

QByteArray PdfNativeTextLines::renamedResource(std::size_t font, QByteArrayView name,
                                               PdfNativeStreamResources& resources) {
  for (const char* category : kRunResources) {
    const PdfNativeSaveValue* named = _resources[font].find(category);
    const PdfNativeSaveValue* value = named ? named->find(name) : nullptr;
    if (!value) continue;
    // The object number makes the key, as in "text 12", so runs that use object 12 ask for it
    // under one key whatever they call it. A value written in place has no number to go by.
    if (!value->isReference()) failGenerated();
    // Copied only when the page's turn comes: pages are written side by side.
    return resources.nameOf(category, "text " + QByteArray::number(value->number),
                            [this, value] { return _copier->copied(*value).number; });
  }
  failGenerated();
}
