#include "folira/pdfium/pdf_native_save_page_graft.h"

PdfNativeSavePageGraft::PdfNativeSavePageGraft(const PdfNativeSaveFile& base, int basePage)
    : _base(base), _basePage(basePage), _page(base.object(basePage)), _streams(base.contentStreams(_page.value)) {}

void PdfNativeSavePageGraft::reserveNames(PdfNativeStreamResources& resources) const {
  for (const auto& [category, entries] : _base.resourcesOf(_page.value).entries) {
    const PdfNativeSaveValue named = _base.resolved(entries);
    for (const auto& entry : named.entries) resources.take(category, entry.first);
  }
}

void PdfNativeSavePageGraft::write(const std::vector<PdfNativeSaveValue>& added,
                                   const PdfNativeStreamResources& own, PdfNativeSaveUpdate& update) const {
  PdfNativeSaveValue page = _page.value;
  std::vector<PdfNativeSaveValue> streams = _streams;
  streams.insert(streams.end(), added.begin(), added.end());
  page.set("Contents", PdfNativeSaveValue::array(std::move(streams)));

  PdfNativeSaveValue resources = _base.resourcesOf(page);
  for (const auto& [category, entries] : own.added()) {
    const PdfNativeSaveValue* ownEntry = resources.find(category);
    PdfNativeSaveValue merged = ownEntry ? _base.resolved(*ownEntry) : PdfNativeSaveValue::dictionary();
    // Resources that are not a dictionary of names are left as they are.
    if (!merged.isDictionary()) continue;
    const std::size_t ownCount = merged.entries.size();
    for (const auto& [name, value] : entries)
      if (!merged.find(name)) merged.entries.emplace_back(name, value);
    if (merged.entries.size() != ownCount) resources.set(category, std::move(merged));
  }
  page.set("Resources", std::move(resources));
  update.replace(_basePage, _page.generation, page.written());
}
