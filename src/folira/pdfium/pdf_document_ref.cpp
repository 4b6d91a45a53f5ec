/*
 * Connects a reference to the shared listenable of its source and derives four diagnostic counts
 * from one table of listenables, each as a sum of one number per entry.
 */
#include "folira/pdfium/pdf_document_ref.h"

#include "folira/pdfium/pdf_document_listenable.h"

std::shared_ptr<PdfDocumentListenable> PdfDocumentRef::resolveListenable() const {
  // shared_from_this throws std::bad_weak_ptr for a reference that no shared_ptr owns.
  return PdfDocumentListenable::resolve(shared_from_this());
}

int PdfDocumentRef::debugListenableCount() {
  return PdfDocumentListenable::sumOverTable([](const PdfDocumentListenable&) { return 1; });
}

int PdfDocumentRef::debugListenerCount() {
  return PdfDocumentListenable::sumOverTable(
      [](const PdfDocumentListenable& listenable) { return int(listenable.listenerCount()); });
}

int PdfDocumentRef::debugAdditionalRefCount() {
  return PdfDocumentListenable::sumOverTable(
      [](const PdfDocumentListenable& listenable) { return listenable.additionalRefCount(); });
}

int PdfDocumentRef::debugLoadedDocumentCount() {
  return PdfDocumentListenable::sumOverTable(
      [](const PdfDocumentListenable& listenable) { return listenable.document() ? 1 : 0; });
}
