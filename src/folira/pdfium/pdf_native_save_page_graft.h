#pragma once

#include "folira/pdfium/pdf_native_save_file.h"
#include "folira/pdfium/pdf_native_save_update.h"
#include "folira/pdfium/pdf_native_stream_resources.h"

#include <vector>

// Puts streams the save wrote onto a page of the file: they follow the
// page's own streams in the order given, and the resources they name are
// added to the page's resources. The page keeps its object number, so
// destinations that lead to it still do. Raises PdfException.
class PdfNativeSavePageGraft {
 public:
  PdfNativeSavePageGraft(const PdfNativeSaveFile& base, int basePage);

  // The page's own content streams, in drawing order.
  const std::vector<PdfNativeSaveValue>& ownStreams() const { return _streams; }
  // Keeps `resources` from giving out names the page uses.
  void reserveNames(PdfNativeStreamResources& resources) const;
  // Writes the page with `added` (streams of the update) after its own
  // streams, with its resources and `own`.
  void write(const std::vector<PdfNativeSaveValue>& added, const PdfNativeStreamResources& own,
             PdfNativeSaveUpdate& update) const;

 private:
  const PdfNativeSaveFile& _base;
  int _basePage;
  PdfNativeSaveFile::Object _page;
  std::vector<PdfNativeSaveValue> _streams;
};
