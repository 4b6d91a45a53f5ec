#pragma once

#include "folira/pdfium/pdf_native_save_copier.h"
#include "folira/pdfium/pdf_native_save_file.h"
#include "folira/pdfium/pdf_native_save_update.h"
#include "folira/pdfium/pdf_native_stream_resources.h"

#include <vector>

// Puts what was generated for a page onto the page itself: content streams
// the engine generated on a copy of the page, and streams the save wrote
// itself, follow the page's own streams in the order given; the resources
// they name are added to the page's resources (the copy's under the names
// the copy gave them). The page keeps its object number, so destinations
// that lead to it still do. Raises PdfException.
class PdfNativeSavePageGraft {
 public:
  PdfNativeSavePageGraft(const PdfNativeSaveFile& base, int basePage, const PdfNativeSaveFile& scratch,
                         int scratchPage);

  // The streams on the copy after the page's own ones, in order.
  const std::vector<PdfNativeSaveValue>& generatedStreams() const { return _generated; }
  // Keeps `resources` from giving out names the page or its copy use.
  void reserveNames(PdfNativeStreamResources& resources) const;
  // Writes the page with `added` (streams of the update) after its own
  // streams, with its resources, the copy's and `own`.
  void write(const std::vector<PdfNativeSaveValue>& added, const PdfNativeStreamResources& own,
             PdfNativeSaveCopier& copier, PdfNativeSaveUpdate& update) const;

 private:
  const PdfNativeSaveFile& _base;
  int _basePage;
  const PdfNativeSaveFile& _scratch;
  PdfNativeSaveValue _copy;
  PdfNativeSaveFile::Object _page;
  std::vector<PdfNativeSaveValue> _streams;
  std::vector<PdfNativeSaveValue> _generated;
};
