#include "folira/pdfium/pdf_native_save_page_graft.h"

#include "folira/pdfium/pdf_exception.h"

namespace {

// Pages inherit their resources through no more parents than this.
constexpr int kInheritanceLimit = 64;

std::vector<PdfNativeSaveValue> contentStreams(const PdfNativeSaveFile& file, const PdfNativeSaveValue& page) {
  const PdfNativeSaveValue* contents = page.find("Contents");
  if (!contents) return {};
  if (contents->isArray()) return contents->items;
  if (!contents->isReference()) return {};
  const PdfNativeSaveFile::Object object = file.object(contents->number);
  if (object.isStream) return {*contents};
  return object.value.items;
}

// The page's resources, its own or a parent's.
PdfNativeSaveValue resourcesOf(const PdfNativeSaveFile& file, PdfNativeSaveValue node) {
  for (int depth = 0; depth < kInheritanceLimit; ++depth) {
    if (const PdfNativeSaveValue* resources = node.find("Resources")) return file.resolved(*resources);
    const PdfNativeSaveValue* parent = node.find("Parent");
    if (!parent || !parent->isReference()) break;
    node = file.object(parent->number).value;
  }
  return PdfNativeSaveValue::dictionary();
}

void reserveNamesOf(const PdfNativeSaveFile& file, const PdfNativeSaveValue& resources,
                    PdfNativeStreamResources& names) {
  for (const auto& [category, entries] : resources.entries) {
    const PdfNativeSaveValue named = file.resolved(entries);
    for (const auto& entry : named.entries) names.take(category, entry.first);
  }
}

// `own` gains the entries of `added` it has no name for yet; false when it
// is not a dictionary of names.
template <typename Copy>
bool addEntries(PdfNativeSaveValue& own, const std::vector<PdfNativeSaveValue::Entry>& added, Copy copy) {
  if (!own.isDictionary()) return false;
  const std::size_t ownCount = own.entries.size();
  for (const auto& [name, value] : added)
    if (!own.find(name)) own.entries.emplace_back(name, copy(value));
  return own.entries.size() != ownCount;
}

}  // namespace

PdfNativeSavePageGraft::PdfNativeSavePageGraft(const PdfNativeSaveFile& base, int basePage,
                                               const PdfNativeSaveFile& scratch, int scratchPage)
    : _base(base), _basePage(basePage), _scratch(scratch), _copy(scratch.object(scratchPage).value),
      _page(base.object(basePage)), _streams(contentStreams(base, _page.value)) {
  const std::vector<PdfNativeSaveValue> copied = contentStreams(scratch, _copy);
  // The copy holds the page's own streams and the generated ones.
  if (copied.size() <= _streams.size()) throw PdfException(QStringLiteral("页面内容生成后的内容流数目有误"));
  _generated.assign(copied.begin() + qsizetype(_streams.size()), copied.end());
}

void PdfNativeSavePageGraft::reserveNames(PdfNativeStreamResources& resources) const {
  reserveNamesOf(_base, resourcesOf(_base, _page.value), resources);
  reserveNamesOf(_scratch, resourcesOf(_scratch, _copy), resources);
}

void PdfNativeSavePageGraft::write(const std::vector<PdfNativeSaveValue>& added,
                                   const PdfNativeStreamResources& own, PdfNativeSaveCopier& copier,
                                   PdfNativeSaveUpdate& update) const {
  PdfNativeSaveValue page = _page.value;
  std::vector<PdfNativeSaveValue> streams = _streams;
  streams.insert(streams.end(), added.begin(), added.end());
  page.set("Contents", PdfNativeSaveValue::array(std::move(streams)));

  PdfNativeSaveValue resources = resourcesOf(_base, page);
  const auto ownCategory = [&](const QByteArray& category) {
    const PdfNativeSaveValue* entry = resources.find(category);
    return entry ? _base.resolved(*entry) : PdfNativeSaveValue::dictionary();
  };
  for (const auto& [category, names] : resourcesOf(_scratch, _copy).entries) {
    const PdfNativeSaveValue generated = _scratch.resolved(names);
    if (!generated.isDictionary()) continue;
    PdfNativeSaveValue merged = ownCategory(category);
    if (addEntries(merged, generated.entries, [&](const PdfNativeSaveValue& value) { return copier.copied(value); }))
      resources.set(category, std::move(merged));
  }
  for (const auto& [category, entries] : own.added()) {
    PdfNativeSaveValue merged = ownCategory(category);
    if (addEntries(merged, entries, [](const PdfNativeSaveValue& value) { return value; }))
      resources.set(category, std::move(merged));
  }
  page.set("Resources", std::move(resources));
  update.replace(_basePage, _page.generation, page.written());
}
