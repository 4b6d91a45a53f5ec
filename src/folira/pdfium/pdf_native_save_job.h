#pragma once

#include "folira/pdfium/pdf_native_arena.h"
#include "folira/pdfium/pdf_native_font_cache.h"
#include "folira/pdfium/pdf_native_page.h"
#include "folira/pdfium/pdf_native_save_file.h"
#include "folira/pdfium/pdf_native_save_page_graft.h"
#include "folira/pdfium/pdf_native_save_update.h"
#include "folira/pdfium/pdf_native_stream_resources.h"
#include "folira/pdfium/pdfium_api.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

// What crosses to the worker for one editable save: the document as an
// address, the output path and a copy of the page list.
struct PdfNativeSaveMessage {
  uintptr_t document = 0;
  QString outputPath;
  std::vector<PdfNativePage> pages;
};

// The worker side of the editable save: arranges the pages of the document
// (copies from it and from other files, blank pages, fitting), widens page
// boxes by their margins, writes the native objects and saves the result.
// Paths, rectangles and pictures are written as content streams of an update
// appended to the arranged file, one stream per page in drawing order. Text
// runs need the fonts PDFium embeds, so PDFium generates them, all at once
// (PdfNativeTextLines). A page's stream opens by undoing the transformation
// its own content ends under; where the save cannot follow that content,
// PDFium tells it, on copies of a few pages at a time in a document of their
// own (it generates a page's content by walking every object of the document
// the page lies in). An encrypted file is written in place, page by page, all
// objects through PDFium. Source files, fonts and native buffers of the save
// are released when it ends, whether it succeeded or failed. Raises
// PdfException.
class PdfNativeSaveJob {
 public:
  static void run(PdfNativeSaveMessage message);

  // The same save in two jobs of the worker, so that the pages are arranged
  // and read while their objects are still being made elsewhere. `prepare`
  // takes the pages without their objects and reads those at the positions
  // `receiving` (of `pages`) that may receive some; `finish` takes the
  // objects of every page in the order of `pages`, writes them and saves.
  // What `prepare` failed with, `finish` raises. `finish`, or `abandon` when
  // there are no objects to give, ends the job and releases what it holds.
  PdfNativeSaveJob(const pdfium::Api& api, pdfium::Document* document);
  void prepare(const QString& outputPath, std::vector<PdfNativePage> pages, const std::vector<std::size_t>& receiving);
  void finish(const QString& outputPath, std::vector<std::vector<PdfNativeObject>> objects);
  void abandon();

 private:
  // A page that may receive objects, read before they come: where its
  // content goes in the arranged file and what undoes the transformation
  // its own content ends under.
  struct PreparedPage {
    PdfNativeSavePageGraft graft;
    QByteArray transform;
  };

  // Sorts the pages by their index, arranges and widens them.
  void arrange(std::vector<PdfNativePage> pages);
  // The arranged document as PDFium writes it.
  void readBase();
  // Reads the pages at `positions` (of the sorted pages).
  void preparePages(const std::vector<std::size_t>& positions);
  void rebuild(const std::vector<PdfNativePage>& pages);
  void arrangeInRebuilt(pdfium::Document* rebuilt, const std::vector<PdfNativePage>& pages);
  void arrangeInPlace(const std::vector<PdfNativePage>& pages);
  // The pages from the first on that one engine call copies: from one
  // source, each source page once, so that copies share what their source
  // pages share without two pages sharing their content.
  std::span<const PdfNativePage> copiedRun(std::span<const PdfNativePage> pages);
  void copyPages(pdfium::Document* rebuilt, std::span<const PdfNativePage> run);
  void fitPage(pdfium::Document* rebuilt, const PdfNativePage& page);
  // Where the objects of a page go: a loaded page of a document and the
  // fonts loaded into that document.
  struct Target {
    pdfium::Document* document;
    pdfium::Page* page;
    PdfNativeFontCache& fonts;
  };

  void expandAllBoxes(const std::vector<PdfNativePage>& pages);
  void writeAll(const QString& outputPath);
  void writeInPlace(const QString& outputPath, const std::vector<const PdfNativePage*>& pages);
  // For each of `pages`, what undoes the transformation its own content
  // ends under, as the engine generates it: "" where there is none. The
  // engine reads the transformation operators the save found, or copies of
  // the pages whose content the save cannot follow.
  std::vector<QByteArray> undoneTransforms(const PdfNativeSaveFile& base,
                                           const std::vector<PdfNativeSavePageGraft>& grafts,
                                           const std::vector<const PdfNativePage*>& pages);
  template <typename Read>
  static void readInBatches(const std::vector<std::size_t>& pages, std::size_t length,
                            std::vector<QByteArray>& transforms, Read read);
  std::vector<QByteArray> enginesUndoneTransforms(std::vector<int> pageIndices);
  std::vector<QByteArray> undoneTransformsOf(const std::vector<QByteArray>& operators);
  std::vector<QByteArray> undoneTransformsGeneratedOn(pdfium::Document* scratch, std::size_t count);
  void generateContent(pdfium::Page* page);
  void writePage(pdfium::Document* document, int index, const PdfNativePage& page, PdfNativeFontCache& fonts);
  void writeObjects(const Target& target, const PdfNativePage& page);
  void writeObject(const Target& target, const PdfNativePage& page, const PdfNativeImageObject& image);
  void writeObject(const Target& target, const PdfNativePage& page, const PdfNativeTextObject& text);
  void writeObject(const Target& target, const PdfNativePage& page, const PdfNativePathObject& path);
  void writeObject(const Target& target, const PdfNativePage& page, const PdfNativeRectObject& rect);
  void expandBoxes(pdfium::Page* loaded, const PdfNativePage& page);
  void save(const QString& outputPath);
  void saveWithUpdate(const QString& outputPath, const PdfNativeSaveFile& base, const PdfNativeSaveUpdate& update);
  void deleteAllPages();
  pdfium::Document* sourceDocument(const PdfNativePage& page);
  void cleanUp();

  const pdfium::Api& _api;
  pdfium::Document* _document;
  PdfNativeArena _arena;
  PdfNativeFontCache _fonts;
  QHash<QString, pdfium::Document*> _sources;
  std::size_t _pageCount = 0;
  QElapsedTimer _stopwatch;
  std::exception_ptr _failure;
  // In the order of their index; the page given at position i is at
  // _sortedPositions[i].
  std::vector<PdfNativePage> _pages;
  std::vector<std::size_t> _sortedPositions;
  std::optional<PdfNativeSaveFile> _base;
  bool _encrypted = false;
  std::vector<int> _basePages;
  // By position of the sorted pages.
  std::vector<std::optional<PreparedPage>> _prepared;
};
