#include "folira/pdfium/pdfium_worker.h"

#include "folira/pdfium/pdf_exception.h"

PdfiumWorker& PdfiumWorker::instance() {
  // Deliberately never destroyed: the thread lives until the process ends.
  static PdfiumWorker* worker = new PdfiumWorker();
  return *worker;
}

quint64 PdfiumWorker::submittedJobCount() const { return _thread.postedJobCount(); }

std::string PdfiumWorker::textFormOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const PdfException& exception) {
    return exception.toString().toStdString();
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "Unknown error";
  }
}
