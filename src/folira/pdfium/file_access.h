#pragma once

#include "folira/pdfium/pdf_read_function.h"
#include "folira/pdfium/pdfium_api.h"

#include <memory>

// Lets PDFium read a streamed document through a read function of the UI
// loop: whenever a worker job needs bytes, the worker thread posts the
// request to the UI loop and waits until it is answered, so no UI code may
// ever block on the worker. Destroy it only after the document using it was
// closed (or never opened).
class FileAccess {
 public:
  FileAccess(uint64_t fileSize, PdfReadFunction read);
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;
  ~FileAccess();

  // The structure handed to PDFium's custom-document loader.
  pdfium::FileAccess* fileAccess() { return &_fileAccess; }

 private:
  struct Reader;
  static int getBlock(void* param, unsigned long position, unsigned char* buffer,
                      unsigned long size);

  std::shared_ptr<Reader> _reader;
  pdfium::FileAccess _fileAccess;
};
