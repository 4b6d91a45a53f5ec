#pragma once

#include "folira/pdfium/pdf_native_arena.h"
#include "folira/pdfium/pdf_native_page.h"
#include "folira/pdfium/pdf_native_save_copier.h"
#include "folira/pdfium/pdf_native_save_file.h"
#include "folira/pdfium/pdf_native_save_update.h"
#include "folira/pdfium/pdf_native_stream_resources.h"
#include "folira/pdfium/pdfium_api.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <span>
#include <vector>

// The content of the text runs of one save. Runs need the fonts the engine
// embeds, so the engine generates them, all the save's runs at once, in a
// document of their own with one blank page for each font: the engine walks
// every object of the document for each page it generates, so the pages
// carry nothing else. Each run is a line naming a font and graphics states
// of its blank page; a page receiving the run names them anew. Raises
// PdfException.
class PdfNativeTextLines {
 public:
  // The fonts and graphics states the runs name are copied into `update`.
  PdfNativeTextLines(const pdfium::Api& api, PdfNativeArena& arena, std::span<const PdfNativePage* const> pages,
                     PdfNativeSaveUpdate& update);

  // The lines of the runs of the page `index` of those given, in drawing
  // order, naming what they use by names of `resources`. Pages may be asked
  // for side by side; what their runs use is copied as each page's
  // resources are resolved.
  std::vector<QByteArray> linesOf(std::size_t index, PdfNativeStreamResources& resources);

 private:
  struct Line {
    std::size_t font = 0;
    QByteArrayView text;
  };

  QByteArray generated(std::span<const PdfNativePage* const> pages);
  void readLines(std::span<const PdfNativePage* const> pages);
  QByteArray renamed(const Line& line, PdfNativeStreamResources& resources);
  QByteArray renamedResource(std::size_t font, QByteArrayView name, PdfNativeStreamResources& resources);

  const pdfium::Api& _api;
  PdfNativeArena& _arena;
  // The font keys in the order of their first run.
  std::vector<QString> _fontKeys;
  std::optional<PdfNativeSaveFile> _file;
  std::optional<PdfNativeSaveCopier> _copier;
  // For each blank page: its resources and its content.
  std::vector<PdfNativeSaveValue> _resources;
  std::vector<QByteArray> _contents;
  std::vector<std::vector<Line>> _linesByPage;
};
