/*
 * Carries an editable save from a list of pages to a written file. The first step sorts and
 * arranges the pages inside the engine's document, has that document serialized to bytes and reads
 * from them where new content attaches; the second hands the objects to their pages and writes the
 * output. Both steps share the sorted pages, the serialized base and the prepared grafts, so
 * nothing may rearrange the document once the base is read. Scanning and content writing fan out
 * over the pages with QtConcurrent, while object numbers are given out afterwards in page order. A
 * file with an Encrypt entry takes a separate route, drawn and saved by the engine alone.
 */
#include "folira/pdfium/pdf_native_save_job.h"

#include "folira/pdfium/pdf_content_only_file.h"
#include "folira/pdfium/pdf_content_transform_scan.h"
#include "folira/pdfium/pdf_document_file_writer.h"
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_import_page_matrix.h"
#include "folira/pdfium/pdf_native_content_writer.h"
#include "folira/pdfium/pdf_native_page_box.h"
#include "folira/pdfium/pdf_native_path_writer.h"
#include "folira/pdfium/pdf_native_flate.h"
#include "folira/pdfium/pdf_native_save_page_graft.h"
#include "folira/pdfium/pdf_native_stream_writer.h"
#include "folira/pdfium/pdf_native_text_lines.h"
#include "folira/pdfium/pdfium_path_object_builder.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QtConcurrent>

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <variant>

namespace {

// Objects between two progress lines; the last object is logged as well, so 250 objects give lines
// at 100, 200 and 250.
constexpr int kProgressStep = 100;
// Pages whose transformation the engine reads for the save, copied a few at
// a time into a document of their own: the engine generates a page's
// content by walking every object of the document the page lies in.
constexpr std::size_t kPagesPerScratch = 4;
// Pages holding only the transformation operators of pages: small, but the
// engine still looks at every page of the document for each page it
// generates.
constexpr std::size_t kOperatorPagesPerScratch = 8;

void saveLog(const QString& line) {
  qInfo().noquote() << QStringLiteral("[FoliraNativeSave] ") + line;
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Functions only the save needs are looked up without failing the library
// load; a missing one fails the save with the library's own wording.
template <typename Function>
Function required(Function function, const char* name) {
  // Past this check the pointer can be called without another test, which is why optional
  // functions go through here just before their use.
  if (!function) throw PdfException(QStringLiteral("PDFium has no function ") + QLatin1String(name));
  return function;
}

using PageHandle = PdfiumHandle<pdfium::Page>;

// The returned handle closes the page when it leaves scope, so callers keep it alive for as long
// as they use the raw page pointer. A page that does not load raises the caller's wording.
PageHandle loadPage(const pdfium::Api& api, pdfium::Document* document, int index,
                    const QString& failure) {
  PageHandle page(api.FPDF_LoadPage(document, index), api.FPDF_ClosePage);
  if (!page) throw PdfException(failure);
  return page;
}

void createBlankPage(const pdfium::Api& api, pdfium::Document* document, const PdfNativePage& page,
                     const QString& failure) {
  // The handle closes only the loaded page; the page itself stays in the document.
  const PageHandle created(api.FPDFPage_New(document, page.pageIndex, page.width, page.height),
                           api.FPDF_ClosePage);
  if (!created) throw PdfException(failure);
}

using BoxGetter = int (*)(pdfium::Page*, float*, float*, float*, float*);

// Gives nullopt both when the library lacks the getter and when the getter reports no box, so a
// caller that must tell the two apart has to test the getter first.
std::optional<PdfNativePageBox> readBox(BoxGetter getter, pdfium::Page* page) {
  if (!getter) return std::nullopt;
  float left = 0, bottom = 0, right = 0, top = 0;
  if (!getter(page, &left, &bottom, &right, &top)) return std::nullopt;
  return PdfNativePageBox{left, bottom, right, top};
}

using BoxSetter = void (*)(pdfium::Page*, float, float, float, float);

// Calls the setter without a null check: callers test it beforehand or pass it through `required`.
// The box's values are narrowed to float for the engine.
void writeBox(BoxSetter setter, pdfium::Page* page, const PdfNativePageBox& box) {
  setter(page, float(box.left), float(box.bottom), float(box.right), float(box.top));
}

// Brings the rotation into 0 to 3 even for a negative value, since % keeps the sign in C++: -1
// gives (-1 + 4) % 4 = 3.
int quarterTurnsOf(const pdfium::Api& api, pdfium::Page* page) {
  return ((api.FPDFPage_GetRotation(page) % 4) + 4) % 4;
}

// What the engine's reset of the graphics state begins with, after it
// undoes the transformation the page's content ends under.
constexpr QByteArrayView kDefaultGraphics = "0 0 0 RG 0 0 0 rg 1 w 0 J 0 j\n";

// Only positive margins count; a page whose margins are zero or negative keeps its boxes
// untouched.
bool anyMargin(const PdfNativePage& page) {
  return page.leftExpand > 0 || page.rightExpand > 0 || page.topExpand > 0 || page.bottomExpand > 0;
}

// Each page of the document once, in its own place and unfitted: copying
// them all into a new arrangement would only give the same pages again.
bool keepsThePagesOf(const std::vector<PdfNativePage>& pages, int documentPages) {
  if (pages.size() != std::size_t(documentPages)) return false;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    const PdfNativePage& page = pages[index];
    // Relies on the pages being sorted by index, so that place in the list, target index and
    // source index must all agree. A page without a source index fails here too, because an empty
    // optional differs from any number.
    if (page.pageIndex != int(index) || page.sourcePageIndex != int(index) || page.sourcePdfPath || page.fitToPage ||
        page.insertPage)
      return false;
  }
  return true;
}

// The scan only reads the file: pages are scanned on the worker threads at
// once.
std::vector<std::optional<PdfContentTransformScan::Result>> scannedTransforms(
    const PdfNativeSaveFile& base, const std::vector<PdfNativeSavePageGraft>& grafts) {
  // The results come back in the order of `grafts`, so result i belongs to page i. The call blocks
  // until the last scan is done, which keeps the captured reference to `base` valid.
  return QtConcurrent::blockingMapped<std::vector<std::optional<PdfContentTransformScan::Result>>>(
      grafts, [&base](const PdfNativeSavePageGraft& graft) { return PdfContentTransformScan::scan(base, graft.ownStreams()); });
}

// A page's content as written beside other pages', and the resources it
// names, numbered once the page's turn comes.
struct WrittenContent {
  // Held by pointer because the resources are made on a worker thread, while the vector of
  // contents is created empty beforehand.
  std::unique_ptr<PdfNativeStreamResources> resources;
  QByteArray compressed;
  // Set on the worker thread and rethrown by the job in page order, so that the first failing page
  // decides the error raised.
  std::exception_ptr failure;
};

}  // namespace

// The document is borrowed: the job changes it and saves it but does not close it.
PdfNativeSaveJob::PdfNativeSaveJob(const pdfium::Api& api, pdfium::Document* document)
    : _api(api), _document(document), _fonts(api) {}

// Does both steps in one go. The objects are split off the pages first, because `prepare` takes
// pages without them and `finish` wants one list per page, empty lists included.
void PdfNativeSaveJob::run(PdfNativeSaveMessage message) {
  PdfNativeSaveJob job(PdfiumLibrary::api(), fromAddress<pdfium::Document>(message.document));
  std::vector<std::vector<PdfNativeObject>> objects;
  std::vector<std::size_t> receiving;
  for (PdfNativePage& page : message.pages) {
    // The size before the push is this page's position: lists of 3, 0 and 1 objects give
    // `receiving` = {0, 2}.
    if (!page.objects.empty()) receiving.push_back(objects.size());
    objects.push_back(std::move(page.objects));
  }
  job.prepare(message.outputPath, std::move(message.pages), receiving);
  job.finish(message.outputPath, std::move(objects));
}

// Leaves by a normal return even when the arranging or reading fails; the exception is stored for
// `finish`. The caller must therefore still call `finish` or `abandon`.
void PdfNativeSaveJob::prepare(const QString& outputPath, std::vector<PdfNativePage> pages,
                               const std::vector<std::size_t>& receiving) {
  _stopwatch.start();
  saveLog(QStringLiteral("worker 开始：output=%1, pages=%2").arg(outputPath).arg(pages.size()));
  try {
    arrange(std::move(pages));
    // With no page to receive objects there is nothing to read ahead; `writeAll` reads the base
    // itself should objects turn up after all.
    if (receiving.empty()) return;
    readBase();
    // Grafts and transformations serve only the appended update, which an encrypted file does not
    // get.
    if (_encrypted) return;
    std::vector<std::size_t> positions;
    // `receiving` counts in the order the pages were given, while `_pages` is sorted. `at` turns a
    // position out of range into an exception, which is stored like the others.
    for (const std::size_t given : receiving) positions.push_back(_sortedPositions.at(given));
    std::sort(positions.begin(), positions.end());
    preparePages(positions);
  } catch (...) {
    _failure = std::current_exception();
  }
}

// Releases the job's resources before it raises anything, so that source files and fonts are
// closed on success and failure alike.
void PdfNativeSaveJob::finish(const QString& outputPath, std::vector<std::vector<PdfNativeObject>> objects) {
  std::exception_ptr failure = _failure;
  if (!failure) {
    try {
      // The lists are matched to pages by position alone, so a differing count has to stop here,
      // before the positions are used as indices.
      if (objects.size() != _pages.size()) throw std::logic_error("objects for another number of pages");
      // List i goes to the page that was given at position i, wherever the sorting has put it.
      for (std::size_t given = 0; given < objects.size(); ++given)
        _pages[_sortedPositions[given]].objects = std::move(objects[given]);
      writeAll(outputPath);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Must follow the writing, which still uses the fonts and the arena, and precede the rethrow,
  // which would skip it.
  abandon();
  if (failure) std::rethrow_exception(failure);
}

// Ends the job without writing. The elapsed time counts from the stopwatch that `prepare` starts,
// so `prepare` has to have run.
void PdfNativeSaveJob::abandon() {
  cleanUp();
  saveLog(QStringLiteral("worker 结束：elapsedMs=%1").arg(_stopwatch.elapsed()));
}

// Sorts a list of positions rather than the pages, so that both the sorted pages and the way back
// from the given order come out of it. Pages given with indices 2, 0, 1 yield `order` = {1, 2, 0}
// and `_sortedPositions` = {2, 0, 1}.
void PdfNativeSaveJob::arrange(std::vector<PdfNativePage> pages) {
  std::vector<std::size_t> order(pages.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  // Stable, so pages sharing an index stay in the order given.
  std::stable_sort(order.begin(), order.end(),
                   [&pages](std::size_t a, std::size_t b) { return pages[a].pageIndex < pages[b].pageIndex; });
  _sortedPositions.resize(order.size());
  for (std::size_t position = 0; position < order.size(); ++position) {
    // Stores the inverse of `order`: the page given at order[position] now lies at `position`.
    _sortedPositions[order[position]] = position;
    _pages.push_back(std::move(pages[order[position]]));
  }
  _prepared.resize(_pages.size());
  // One page with a source is enough to need a rebuild, unless the list merely names the
  // document's own pages in place. Otherwise only blank pages have to be inserted.
  const bool copies = std::any_of(_pages.begin(), _pages.end(),
                                  [](const auto& page) { return page.sourcePageIndex.has_value(); });
  if (copies && !keepsThePagesOf(_pages, _api.FPDF_GetPageCount(_document)))
    rebuild(_pages);
  else
    arrangeInPlace(_pages);
  _pageCount = _pages.size();
  // Comes after the arranging, because pages are loaded by their index in the arranged document
  // and fitting sets their boxes anew.
  expandAllBoxes(_pages);
}

// Must run after `arrange`: object numbers and offsets read here hold only for these bytes, which
// `saveWithUpdate` later writes out unchanged ahead of the update.
void PdfNativeSaveJob::readBase() {
  std::optional<QByteArray> arranged = PdfDocumentFileWriter::bytes(_api, _document);
  if (!arranged)
    throw PdfException(
        QStringLiteral("FPDF_SaveAsCopy failed (FPDF_GetLastError=%1).").arg(_api.FPDF_GetLastError()));
  // The bytes move into `_base`, and the reference points at the member, which lives as long as
  // the job.
  const PdfNativeSaveFile& base = _base.emplace(std::move(*arranged));
  // Objects appended in the clear to an encrypted file would be read as
  // ciphertext.
  _encrypted = base.trailer().find("Encrypt") != nullptr;
  if (_encrypted) return;
  // Indexed by page index in the arranged document, which is what ties a page description to its
  // dictionary in the file.
  _basePages = base.pageNumbers();
  // Were the counts to differ, an index could pick the dictionary of another page and content
  // would land there.
  if (_basePages.size() != std::size_t(_api.FPDF_GetPageCount(_document)))
    throw PdfException(QStringLiteral("PDF 结构无法读取：页面数不一致"));
}

// Builds `grafts`, `pages` and `transforms` as parallel lists, entry by entry for `positions`,
// then files them under their sorted positions. An empty list of positions prepares nothing.
void PdfNativeSaveJob::preparePages(const std::vector<std::size_t>& positions) {
  std::vector<PdfNativeSavePageGraft> grafts;
  std::vector<const PdfNativePage*> pages;
  for (const std::size_t position : positions) {
    // The lookup goes by the page's index, not by its position in the list: without a rebuild the
    // list may name only some of the document's pages.
    grafts.emplace_back(*_base, _basePages.at(std::size_t(_pages[position].pageIndex)));
    pages.push_back(&_pages[position]);
  }
  std::vector<QByteArray> transforms = undoneTransforms(*_base, grafts, pages);
  // The grafts are moved out only now, since `undoneTransforms` still scans through them.
  for (std::size_t at = 0; at < positions.size(); ++at)
    _prepared[positions[at]].emplace(PreparedPage{std::move(grafts[at]), std::move(transforms[at])});
}

// Assembles the new arrangement in a second document and imports it back, so that the job goes on
// with the document handle it was given.
void PdfNativeSaveJob::rebuild(const std::vector<PdfNativePage>& pages) {
  const PdfiumHandle<pdfium::Document> rebuilt(_api.FPDF_CreateNewDocument(),
                                               _api.FPDF_CloseDocument);
  if (!rebuilt) throw PdfException(QStringLiteral("创建页面编排文档失败"));
  arrangeInRebuilt(rebuilt.get(), pages);
  // Deleting has to wait until the copies are made, because `_document` may itself be the source
  // of pages.
  deleteAllPages();
  const auto importPages = required(_api.FPDF_ImportPagesByIndex, "FPDF_ImportPagesByIndex");
  // A null index list asks for all pages; they go in at 0 of the emptied document and so keep
  // their indices.
  if (!importPages(_document, rebuilt.get(), nullptr, 0, 0))
    throw PdfException(QStringLiteral("写入页面编排失败"));
}

void PdfNativeSaveJob::arrangeInRebuilt(pdfium::Document* rebuilt,
                                        const std::vector<PdfNativePage>& pages) {
  // Walks the sorted pages front to back, so a page goes in after those of lower index. A blank
  // page takes one step, copied pages advance by a whole run.
  for (std::size_t first = 0; first < pages.size();) {
    if (!pages[first].sourcePageIndex) {
      createBlankPage(_api, rebuilt, pages[first], QStringLiteral("创建扩展页失败"));
      ++first;
      continue;
    }
    // A run holds at least the page it starts with, which meets each condition of its own run, so
    // the loop always moves on.
    const std::span<const PdfNativePage> run = copiedRun(std::span(pages).subspan(first));
    copyPages(rebuilt, run);
    for (const PdfNativePage& page : run)
      if (page.fitToPage) fitPage(rebuilt, page);
    first += run.size();
  }
}

// Source pages 3, 4, 4, 5 of one file, bound for indices 0 to 3, split into the runs {3, 4} and
// {4, 5}: the second 4 is already in the set. A gap in the target indices or another source ends a
// run as well.
std::span<const PdfNativePage> PdfNativeSaveJob::copiedRun(std::span<const PdfNativePage> pages) {
  pdfium::Document* source = sourceDocument(pages.front());
  std::set<int> copied;
  std::size_t length = 0;
  // The insertion into the set stands last, so a source page is recorded only once the other
  // conditions hold. The bounds and the source index are tested before they are used.
  while (length < pages.size() && pages[length].sourcePageIndex && sourceDocument(pages[length]) == source &&
         pages[length].pageIndex == pages.front().pageIndex + int(length) &&
         copied.insert(*pages[length].sourcePageIndex).second)
    ++length;
  return pages.first(length);
}

// Expects a run from `copiedRun`: the whole run is inserted at the index of its first page, so the
// others land right after it in order.
void PdfNativeSaveJob::copyPages(pdfium::Document* rebuilt, std::span<const PdfNativePage> run) {
  pdfium::Document* source = sourceDocument(run.front());
  const int sourcePages = _api.FPDF_GetPageCount(source);
  std::vector<int> indices;
  for (const PdfNativePage& page : run) {
    // The engine refuses the whole run for one missing page: the failure
    // names that page.
    if (*page.sourcePageIndex < 0 || *page.sourcePageIndex >= sourcePages)
      throw PdfException(QStringLiteral("复制 PDF 原生页面失败：%1").arg(*page.sourcePageIndex));
    indices.push_back(*page.sourcePageIndex);
  }
  const auto importPages = required(_api.FPDF_ImportPagesByIndex, "FPDF_ImportPagesByIndex");
  if (!importPages(rebuilt, source, indices.data(), int(indices.size()), run.front().pageIndex))
    throw PdfException(QStringLiteral("复制 PDF 原生页面失败：%1").arg(indices.front()));
}

// Opens a file once per path and returns the same pointer from then on. `copiedRun` depends on
// this, since it compares sources by pointer. The documents opened here stay open until `cleanUp`.
pdfium::Document* PdfNativeSaveJob::sourceDocument(const PdfNativePage& page) {
  if (!page.sourcePdfPath) return _document;
  const QString& path = *page.sourcePdfPath;
  // `value` gives a null pointer for an unknown path, which falls through to opening the file.
  if (pdfium::Document* known = _sources.value(path)) return known;
  pdfium::Document* opened = _api.FPDF_LoadDocument(QFile::encodeName(path).constData(), nullptr);
  if (!opened) throw PdfException(QStringLiteral("无法打开 PDF 资源：") + path);
  _sources.insert(path, opened);
  return opened;
}

// Reads box, size and rotation while they are still the copied page's own, derives one matrix from
// them, and only then overwrites rotation and boxes. Setting either earlier would feed the matrix
// wrong values.
void PdfNativeSaveJob::fitPage(pdfium::Document* rebuilt, const PdfNativePage& page) {
  const PageHandle loaded =
      loadPage(_api, rebuilt, page.pageIndex, QStringLiteral("适配页面加载失败"));
  pdfium::Page* handle = loaded.get();
  // The crop box is preferred, then the media box; with neither, the matrix is worked out from an
  // empty optional.
  std::optional<PdfNativePageBox> box = readBox(_api.FPDFPage_GetCropBox, handle);
  if (!box) box = readBox(_api.FPDFPage_GetMediaBox, handle);
  const pdfium::Matrix matrix = PdfImportPageMatrix::fitting(
      _api.FPDF_GetPageWidthF(handle), _api.FPDF_GetPageHeightF(handle),
      quarterTurnsOf(_api, handle), page.width, page.height, box);
  const auto transform = required(_api.FPDFPage_TransFormWithClip, "FPDFPage_TransFormWithClip");
  if (!transform(handle, &matrix, nullptr)) throw PdfException(QStringLiteral("适配页面内容失败"));
  // Annotations are not part of the page's content, so they need the same matrix in a call of
  // their own.
  _api.FPDFPage_TransformAnnots(handle, matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f);
  // The quarter turns went into the matrix, so the page must not go on carrying a rotation that
  // would turn the result again.
  _api.FPDFPage_SetRotation(handle, 0);
  const PdfNativePageBox target{0, 0, page.width, page.height};
  writeBox(required(_api.FPDFPage_SetMediaBox, "FPDFPage_SetMediaBox"), handle, target);
  writeBox(required(_api.FPDFPage_SetCropBox, "FPDFPage_SetCropBox"), handle, target);
}

void PdfNativeSaveJob::arrangeInPlace(const std::vector<PdfNativePage>& pages) {
  // When the list holds nothing but inserted pages, the pages the document had are not part of the
  // result and go first, before the new indices are used.
  const bool onlyInserted =
      std::all_of(pages.begin(), pages.end(), [](const auto& page) { return page.insertPage; });
  if (onlyInserted) deleteAllPages();
  std::vector<const PdfNativePage*> inserted;
  for (const PdfNativePage& page : pages)
    if (page.insertPage) inserted.push_back(&page);
  saveLog(QStringLiteral("开始插入扩展页：count=%1").arg(inserted.size()));
  // Inserting in rising order makes an index final at once. With blank pages for 1 and 3,
  // inserting 3 first would have the later insertion at 1 push it to 4.
  for (const PdfNativePage* page : inserted) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    createBlankPage(_api, _document, *page, QStringLiteral("FPDFPage_New(%1) failed.").arg(page->pageIndex));
    saveLog(QStringLiteral("扩展页插入完成：page=%1, elapsedMs=%2")
                .arg(page->pageIndex + 1)
                .arg(stopwatch.elapsed()));
  }
}

// Runs from the back, so a deletion does not shift the indices still to be visited.
void PdfNativeSaveJob::deleteAllPages() {
  for (int index = _api.FPDF_GetPageCount(_document) - 1; index >= 0; --index)
    _api.FPDFPage_Delete(_document, index);
}

void PdfNativeSaveJob::expandAllBoxes(const std::vector<PdfNativePage>& pages) {
  for (const PdfNativePage& page : pages) {
    // Inserted pages were created at the described size, which already holds the margins; widening
    // them would add the margins twice.
    if (page.insertPage || !anyMargin(page)) continue;
    const int number = page.pageIndex + 1;
    const PageHandle loaded = loadPage(_api, _document, page.pageIndex,
                                       QStringLiteral("FPDF_LoadPage(%1) failed.").arg(page.pageIndex));
    saveLog(QStringLiteral("开始扩展页面框：page=%1").arg(number));
    expandBoxes(loaded.get(), page);
    saveLog(QStringLiteral("页面框扩展完成：page=%1").arg(number));
  }
}

// Chooses among three ways out: a plain save when no page has objects, drawing through the engine
// when the file is encrypted, and otherwise an update appended to the base. In the last case the
// output path is not touched before all content has been written and numbered.
void PdfNativeSaveJob::writeAll(const QString& outputPath) {
  std::vector<std::size_t> positions;
  std::vector<const PdfNativePage*> written;
  for (std::size_t position = 0; position < _pages.size(); ++position) {
    if (_pages[position].objects.empty()) continue;
    // `positions` and `written` run in parallel: the first finds what was prepared, the second the
    // description. The pointers stay good because `_pages` no longer changes size.
    positions.push_back(position);
    written.push_back(&_pages[position]);
  }
  if (written.empty()) return save(outputPath);
  // The base is still missing when `prepare` was told that no page would receive objects.
  if (!_base) readBase();
  if (_encrypted) return writeInPlace(outputPath, written);
  // Pages that got objects without being announced in `receiving` are read now, so below, each
  // written page has its prepared entry.
  std::vector<std::size_t> unprepared;
  std::copy_if(positions.begin(), positions.end(), std::back_inserter(unprepared),
               [this](std::size_t position) { return !_prepared[position]; });
  preparePages(unprepared);
  PdfNativeSaveUpdate update(*_base);
  // Takes all written pages at once; its lines are later asked for by the index into `written`,
  // not by page index.
  PdfNativeTextLines texts(_api, _arena, written, update);
  PdfNativePictureStreams pictures(update);
  // Sized up front, so that each worker fills a slot of its own and the vector does not move
  // beneath them.
  std::vector<WrittenContent> contents(written.size());
  std::vector<std::size_t> indices(written.size());
  std::iota(indices.begin(), indices.end(), std::size_t(0));
  // The content of pages is written and compressed on the worker threads at
  // once; what each names is numbered afterwards, page after page.
  QtConcurrent::blockingMap(indices, [&](std::size_t index) {
    WrittenContent& content = contents[index];
    content.resources = std::make_unique<PdfNativeStreamResources>(update);
    try {
      const PreparedPage& prepared = *_prepared[positions[index]];
      // Reserved before the writer names anything, so that the page's own names are known to the
      // resources by then.
      prepared.graft.reserveNames(*content.resources);
      const PdfNativePage& page = *written[index];
      PdfNativeStreamWriter writer(*content.resources, pictures, prepared.transform, page.originY, page.originX);
      content.compressed = PdfNativeFlate::compressed(writer.write(page.objects, texts.linesOf(index, *content.resources)));
    } catch (...) {
      content.failure = std::current_exception();
    }
  });
  // Runs on one thread in page order, so that the numbering does not depend on which worker
  // finished first.
  for (std::size_t index = 0; index < written.size(); ++index) {
    WrittenContent& content = contents[index];
    if (content.failure) std::rethrow_exception(content.failure);
    // Has to come before the graft is written, which reads the resources.
    content.resources->resolve();
    const int stream = update.addFlateEncoded(PdfNativeSaveValue::dictionary(), std::move(content.compressed));
    _prepared[positions[index]]->graft.write({PdfNativeSaveValue::reference(stream)}, *content.resources, update);
  }
  saveWithUpdate(outputPath, *_base, update);
}

// Draws into the arranged document itself, which is then saved whole, so the bytes read as the
// base are not used.
void PdfNativeSaveJob::writeInPlace(const QString& outputPath, const std::vector<const PdfNativePage*>& pages) {
  for (const PdfNativePage* page : pages) writePage(_document, page->pageIndex, *page, _fonts);
  save(outputPath);
}

// Sorts the pages into three kinds by their scan: not followed (`unknown`), ending under a
// transformation, and ending under none, whose entry stays empty. Scans giving A, none, A and no
// result lead to `transformed` = {0}, `sharingFirst` = {(2, 0)} and `unknown` = {3}.
std::vector<QByteArray> PdfNativeSaveJob::undoneTransforms(const PdfNativeSaveFile& base,
                                                          const std::vector<PdfNativeSavePageGraft>& grafts,
                                                          const std::vector<const PdfNativePage*>& pages) {
  std::vector<std::size_t> unknown;
  // Pages of one writer mostly share their transformation: the engine reads
  // each distinct one once, for the first page ending under it.
  std::vector<std::size_t> transformed;
  // Parallel to `transformed`: entry k holds the operators of page transformed[k].
  std::vector<QByteArray> operators;
  QHash<QByteArray, std::size_t> firstTransformedBy;
  std::vector<std::pair<std::size_t, std::size_t>> sharingFirst;
  std::vector<std::optional<PdfContentTransformScan::Result>> scans = scannedTransforms(base, grafts);
  for (std::size_t index = 0; index < pages.size(); ++index) {
    std::optional<PdfContentTransformScan::Result>& scanned = scans[index];
    if (!scanned) {
      unknown.push_back(index);
    } else if (scanned->transformed) {
      if (const auto first = firstTransformedBy.constFind(scanned->operators); first != firstTransformedBy.constEnd()) {
        sharingFirst.emplace_back(index, *first);
        continue;
      }
      // Must precede the move below, which takes the operators out of the scan that serves as the
      // key here.
      firstTransformedBy.insert(scanned->operators, index);
      transformed.push_back(index);
      operators.push_back(std::move(scanned->operators));
    }
  }
  std::vector<QByteArray> transforms(pages.size());
  readInBatches(unknown, kPagesPerScratch, transforms, [&](std::span<const std::size_t> batch, std::size_t) {
    std::vector<int> indices;
    for (const std::size_t index : batch) indices.push_back(pages[index]->pageIndex);
    return enginesUndoneTransforms(std::move(indices));
  });
  readInBatches(transformed, kOperatorPagesPerScratch, transforms, [&](std::span<const std::size_t> batch, std::size_t first) {
    // `first` counts within `transformed`, and `operators` has the same order, so the same stretch
    // of both belongs to the batch.
    return undoneTransformsOf(std::vector<QByteArray>(operators.begin() + qsizetype(first),
                                                      operators.begin() + qsizetype(first + batch.size())));
  });
  // Comes last, since it copies from entries that the batches above fill in.
  for (const auto& [index, first] : sharingFirst) transforms[index] = transforms[first];
  return transforms;
}

// Cuts `pages` into stretches of at most `length`, so 10 pages by 4 become batches of 4, 4 and 2
// with `first` at 0, 4 and 8. `read` must return one transformation per page of its batch, in
// order; each is stored under the page's own index, not its place in the batch.
template <typename Read>
void PdfNativeSaveJob::readInBatches(const std::vector<std::size_t>& pages, std::size_t length,
                                     std::vector<QByteArray>& transforms, Read read) {
  for (std::size_t first = 0; first < pages.size(); first += length) {
    const std::span<const std::size_t> batch = std::span(pages).subspan(first, std::min(length, pages.size() - first));
    const std::vector<QByteArray> readTransforms = read(batch, first);
    for (std::size_t at = 0; at < batch.size(); ++at) transforms[batch[at]] = readTransforms[at];
  }
}

// The copies are inserted from 0 on in the order of `pageIndices`, so that result k belongs to
// pageIndices[k].
std::vector<QByteArray> PdfNativeSaveJob::enginesUndoneTransforms(std::vector<int> pageIndices) {
  const PdfiumHandle<pdfium::Document> scratch(_api.FPDF_CreateNewDocument(), _api.FPDF_CloseDocument);
  if (!scratch) throw PdfException(QStringLiteral("创建页面内容文档失败"));
  const auto importPages = required(_api.FPDF_ImportPagesByIndex, "FPDF_ImportPagesByIndex");
  if (!importPages(scratch.get(), _document, pageIndices.data(), int(pageIndices.size()), 0))
    throw PdfException(QStringLiteral("复制页面以生成内容失败"));
  return undoneTransformsGeneratedOn(scratch.get(), pageIndices.size());
}

std::vector<QByteArray> PdfNativeSaveJob::undoneTransformsOf(const std::vector<QByteArray>& operators) {
  // The engine reads from this buffer for as long as the document is open. Declared before
  // `scratch`, it is destroyed after it; swapping the two would leave the document on freed
  // memory.
  const QByteArray file = PdfContentOnlyFile::bytes(operators);
  const PdfiumHandle<pdfium::Document> scratch(_api.FPDF_LoadMemDocument64(file.constData(), size_t(file.size()), nullptr),
                                               _api.FPDF_CloseDocument);
  if (!scratch) throw PdfException(QStringLiteral("创建页面内容文档失败"));
  return undoneTransformsGeneratedOn(scratch.get(), operators.size());
}

// Gets the transformations by letting the engine generate content and reading back what it put in
// front. The document is changed on the way, so it has to be one made for the purpose, with
// exactly `count` pages.
std::vector<QByteArray> PdfNativeSaveJob::undoneTransformsGeneratedOn(pdfium::Document* scratch, std::size_t count) {
  for (int index = 0; index < int(count); ++index) {
    const PageHandle loaded = loadPage(_api, scratch, index, QStringLiteral("FPDF_LoadPage(%1) failed.").arg(index));
    // A path without segments draws nothing; it is there to give the engine a new object to
    // generate content for.
    pdfium::PageObject* empty = _api.FPDFPageObj_CreateNewPath(0, 0);
    if (!empty) throw PdfException(QStringLiteral("FPDFPageObj_CreateNewPath failed."));
    // Hands the path over to the page, so it is not released here.
    _api.FPDFPage_InsertObject(loaded.get(), empty);
    generateContent(loaded.get());
  }
  std::optional<QByteArray> generated = PdfDocumentFileWriter::bytes(_api, scratch);
  if (!generated) throw PdfException(QStringLiteral("页面内容文档保存失败"));
  const PdfNativeSaveFile scratchFile(std::move(*generated));
  const std::vector<int> scratchPages = scratchFile.pageNumbers();
  if (scratchPages.size() != count) throw PdfException(QStringLiteral("PDF 结构无法读取：页面数不一致"));
  std::vector<QByteArray> transforms;
  for (const int number : scratchPages) {
    // The generated stream is taken to be the last one of the page. It must be a reference, as its
    // object number is needed to fetch the stored bytes.
    const std::vector<PdfNativeSaveValue> streams = scratchFile.contentStreams(scratchFile.object(number).value);
    if (streams.empty() || !streams.back().isReference())
      throw PdfException(QStringLiteral("页面内容生成后的内容流数目有误"));
    const QByteArray content = PdfNativeFlate::inflated(scratchFile.object(streams.back().number).streamData);
    // What stands between the opening "q\n" and the reset of the graphics state is the answer. A
    // reset at offset 20 gives the 18 bytes from offset 2; one at offset 2 gives an empty result,
    // meaning nothing to undo.
    const qsizetype defaults = content.indexOf(kDefaultGraphics);
    if (!content.startsWith("q\n") || defaults < 0) throw PdfException(QStringLiteral("页面内容生成后的内容流有误"));
    transforms.push_back(content.sliced(2, defaults - 2));
  }
  return transforms;
}

void PdfNativeSaveJob::generateContent(pdfium::Page* page) {
  if (!_api.FPDFPage_GenerateContent(page)) throw PdfException(QStringLiteral("FPDFPage_GenerateContent failed."));
}

// `index` finds the page in `document`, while `page.pageIndex` serves the log and the error text.
void PdfNativeSaveJob::writePage(pdfium::Document* document, int index, const PdfNativePage& page,
                                 PdfNativeFontCache& fonts) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  const int number = page.pageIndex + 1;
  saveLog(QStringLiteral("开始处理页面：page=%1/%2, objects=%3, insertPage=%4, leftExpand=%5, "
                         "rightExpand=%6")
              .arg(number)
              .arg(_pageCount)
              .arg(page.objects.size())
              .arg(flag(page.insertPage))
              .arg(page.leftExpand)
              .arg(page.rightExpand));
  {
    // Held in a block of its own, so the page is closed before the elapsed time is logged.
    const PageHandle loaded =
        loadPage(_api, document, index, QStringLiteral("FPDF_LoadPage(%1) failed.").arg(page.pageIndex));
    // All objects go in before the content is generated once for the page; objects added later
    // would need another generation.
    writeObjects({document, loaded.get(), fonts}, page);
    saveLog(QStringLiteral("开始生成页面内容：page=%1").arg(number));
    generateContent(loaded.get());
    saveLog(QStringLiteral("页面内容生成完成：page=%1").arg(number));
  }
  saveLog(QStringLiteral("页面处理完成：page=%1/%2, elapsedMs=%3")
              .arg(number)
              .arg(_pageCount)
              .arg(stopwatch.elapsed()));
}

void PdfNativeSaveJob::writeObjects(const Target& target, const PdfNativePage& page) {
  const std::size_t count = page.objects.size();
  for (std::size_t written = 0; written < count; ++written) {
    // Picks the `writeObject` overload by the type the variant holds, so a new kind of object does
    // not compile until it has one. The list's order is the order of insertion.
    std::visit([&](const auto& object) { writeObject(target, page, object); }, page.objects[written]);
    if ((written + 1) % kProgressStep == 0 || written + 1 == count)
      saveLog(QStringLiteral("页面对象写入进度：page=%1, objects=%2/%3")
                  .arg(page.pageIndex + 1)
                  .arg(written + 1)
                  .arg(count));
  }
}

void PdfNativeSaveJob::writeObject(const Target& target, const PdfNativePage& page,
                                   const PdfNativeImageObject& image) {
  // The offsets are passed with Y before X, here and in the other overloads; as both are numbers,
  // swapping them would go unnoticed by the compiler.
  PdfNativeContentWriter::_insertNativeImage(_api, target.document, target.page, image, page.originY,
                                             page.originX);
}

void PdfNativeSaveJob::writeObject(const Target& target, const PdfNativePage& page,
                                   const PdfNativeTextObject& text) {
  // The fonts must be those loaded into the target's document, and both they and the arena belong
  // to the job, outliving this call.
  PdfNativeContentWriter::_insertNativeText(_arena, _api, target.document, target.page, text, target.fonts,
                                            page.originY, page.originX);
}

void PdfNativeSaveJob::writeObject(const Target& target, const PdfNativePage& page,
                                   const PdfNativePathObject& path) {
  PdfiumPathObjectBuilder builder(_api, target.page);
  PdfNativePathWriter::_insertNativePath(builder, path, page.originY, page.originX);
}

void PdfNativeSaveJob::writeObject(const Target& target, const PdfNativePage& page,
                                   const PdfNativeRectObject& rect) {
  PdfiumPathObjectBuilder builder(_api, target.page);
  PdfNativePathWriter::_insertNativeRect(builder, rect, page.originY, page.originX);
}

// Reads both boxes before writing either and widens them by the same margins and turns. Both
// setters are checked first, so a library lacking one leaves the page unchanged.
void PdfNativeSaveJob::expandBoxes(pdfium::Page* loaded, const PdfNativePage& page) {
  if (!_api.FPDFPage_SetMediaBox || !_api.FPDFPage_SetCropBox)
    throw PdfException(QStringLiteral(
        "当前 iOS PDFium 缺少页面框写入接口，无法执行可编辑导出；请重新构建 iOS 应用以包含 "
        "FPDFPage_SetMediaBox/FPDFPage_SetCropBox。"));
  const int turns = quarterTurnsOf(_api, loaded);
  PdfNativePageBox media;
  // A missing getter leads to the computed size below, but a getter that fails on the page stops
  // the save.
  if (_api.FPDFPage_GetMediaBox) {
    const std::optional<PdfNativePageBox> read = readBox(_api.FPDFPage_GetMediaBox, loaded);
    if (!read) throw PdfException(QStringLiteral("FPDFPage_GetMediaBox failed."));
    media = *read;
  } else {
    // The page's own size: the description's size already holds the margins.
    const double width = _api.FPDF_GetPageWidthF(loaded);
    const double height = _api.FPDF_GetPageHeightF(loaded);
    // The engine reports the size as displayed, while the box is in unrotated coordinates. A page
    // stored as 600 by 800 and turned once reports 800 by 600, and the swap gives {0, 0, 600,
    // 800}.
    media = turns % 2 ? PdfNativePageBox{0, 0, height, width} : PdfNativePageBox{0, 0, width, height};
  }
  // Without a crop box the page shows its whole media box, so that is what gets widened.
  const PdfNativePageBox crop = readBox(_api.FPDFPage_GetCropBox, loaded).value_or(media);
  writeBox(_api.FPDFPage_SetMediaBox, loaded, media.expandedBy(page, turns));
  writeBox(_api.FPDFPage_SetCropBox, loaded, crop.expandedBy(page, turns));
}

void PdfNativeSaveJob::save(const QString& outputPath) {
  saveLog(QStringLiteral("开始执行 folira_save_document：output=") + outputPath);
  QElapsedTimer stopwatch;
  stopwatch.start();
  QString fileError;
  const bool written = PdfDocumentFileWriter::write(_api, _document, outputPath, &fileError);
  // Read straight after the write, before a further engine call can replace it.
  const unsigned long lastError = _api.FPDF_GetLastError();
  saveLog(QStringLiteral("folira_save_document 已返回：result=%1, elapsedMs=%2, pdfiumLastError=%3%4")
              .arg(written ? 1 : 0)
              .arg(stopwatch.elapsed())
              .arg(lastError)
              .arg(fileError.isEmpty() ? QString() : QStringLiteral(", fileError=") + fileError));
  if (!written)
    throw PdfException(QStringLiteral("FPDF_SaveAsCopy failed (FPDF_GetLastError=%1).").arg(lastError));
}

// Writes the base byte for byte and the update behind it, so the offsets found in the base stay
// true in the output.
void PdfNativeSaveJob::saveWithUpdate(const QString& outputPath, const PdfNativeSaveFile& base,
                                      const PdfNativeSaveUpdate& update) {
  saveLog(QStringLiteral("开始写入页面内容更新：output=") + outputPath);
  QElapsedTimer stopwatch;
  stopwatch.start();
  // Writes to a temporary file that takes the place of the output only on `commit`, so a failure
  // leaves an existing file as it was.
  QSaveFile file(outputPath);
  // The chain stops at the first failure, so `commit` is reached only after the base and the
  // update were written in full.
  const bool written = file.open(QIODevice::WriteOnly) && file.write(base.bytes()) == base.bytes().size() &&
                       update.writeTo(file) && file.commit();
  saveLog(QStringLiteral("页面内容更新写入完成：result=%1, elapsedMs=%2").arg(written ? 1 : 0).arg(stopwatch.elapsed()));
  if (!written) throw PdfException(QStringLiteral("写入文件失败：") + file.errorString());
}

// Closes the documents opened by `sourceDocument`, but not `_document`, which belongs to the
// caller. Clearing the map keeps a second call from closing them again.
void PdfNativeSaveJob::cleanUp() {
  for (pdfium::Document* source : std::as_const(_sources)) _api.FPDF_CloseDocument(source);
  _sources.clear();
  saveLog(QStringLiteral("开始关闭字体资源：count=%1").arg(_fonts.count()));
  _fonts.closeAll();
}
