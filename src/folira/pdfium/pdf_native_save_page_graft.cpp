#include "folira/pdfium/pdf_native_save_page_graft.h"

#include "folira/pdfium/pdf_exception.h"

#include <vector>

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

}  // namespace

void PdfNativeSavePageGraft::graft(const PdfNativeSaveFile& base, int basePage, const PdfNativeSaveFile& scratch,
                                   int scratchPage, PdfNativeSaveCopier& copier, PdfNativeSaveUpdate& update) {
  const PdfNativeSaveValue generated = scratch.object(scratchPage).value;
  const std::vector<PdfNativeSaveValue> generatedStreams = contentStreams(scratch, generated);
  const PdfNativeSaveFile::Object baseObject = base.object(basePage);
  PdfNativeSaveValue page = baseObject.value;
  std::vector<PdfNativeSaveValue> streams = contentStreams(base, page);
  // The copy holds the page's own streams and one more.
  if (generatedStreams.size() != streams.size() + 1)
    throw PdfException(QStringLiteral("页面内容生成后的内容流数目有误"));
  streams.push_back(copier.copied(generatedStreams.back()));
  page.set("Contents", PdfNativeSaveValue::array(std::move(streams)));

  PdfNativeSaveValue resources = resourcesOf(base, page);
  for (const auto& [category, names] : resourcesOf(scratch, generated).entries) {
    const PdfNativeSaveValue added = scratch.resolved(names);
    if (!added.isDictionary()) continue;
    const PdfNativeSaveValue* ownEntry = resources.find(category);
    PdfNativeSaveValue own = ownEntry ? base.resolved(*ownEntry) : PdfNativeSaveValue::dictionary();
    if (!own.isDictionary()) continue;
    const std::size_t ownCount = own.entries.size();
    for (const auto& [name, value] : added.entries)
      if (!own.find(name)) own.entries.emplace_back(name, copier.copied(value));
    if (own.entries.size() != ownCount) resources.set(category, std::move(own));
  }
  page.set("Resources", std::move(resources));
  update.replace(basePage, baseObject.generation, page.written());
}
