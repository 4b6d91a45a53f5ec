/*
 * Keeps the process's one factory for progress displays. setShower() must run before show(),
 * because calling an empty std::function throws std::bad_function_call.
 */
#include "services/import/document_conversion_progress.h"

namespace {

DocumentConversionProgress::Shower& showerSlot() {
  static DocumentConversionProgress::Shower shower;
  return shower;
}

}  // namespace

std::unique_ptr<DocumentConversionProgress> DocumentConversionProgress::show(std::function<void()> cancel) {
  return showerSlot()(std::move(cancel));
}

void DocumentConversionProgress::setShower(Shower shower) { showerSlot() = std::move(shower); }
