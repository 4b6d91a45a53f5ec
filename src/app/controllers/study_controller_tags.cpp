/*
 * Keeps the library of tag definitions and a palette of five tag colours, each stored as a JSON
 * array in its own module-settings row. Loading fills tagDefinitions and _tagColorPalette; a
 * change is made on a copy, saved, and taken over in memory only if the save succeeded. Tag names
 * are compared trimmed and without regard to case, except in reordering, which looks for the exact
 * name. Deleting a tag also takes it off the study sets that carry it.
 */
#include "controllers/study_controller.h"

#include <QDebug>
#include <QUuid>
#include <algorithm>

#include "database/models/record_values.h"
#include "toolkit/async/error_router.h"

namespace {

const QString kTagLibraryModule = QStringLiteral("studyTagLibrary");
const QString kTagPaletteModule = QStringLiteral("studyTagPalette");

QString tagKey(const QString& name) { return name.trimmed().toLower(); }

// The stored document of a module, or none when there is no row or it is empty.
QCoro::Task<std::optional<tk::Json>> readModuleDocumentAsync(ModuleSettingRepos& repos, QString moduleName) {
  const auto row = co_await repos.getByModuleNameAsync(std::move(moduleName));
  if (!row || row->settingsData.isEmpty()) co_return std::nullopt;
  co_return tk::json::parse(row->settingsData);
}

// A document that is not an array throws, and loadTagLibraryAsync catches it. An element that is
// not an object, or has a blank name, is merely skipped, so it does not cost the other tags.
std::vector<StudyTagDefinition> libraryFrom(const tk::Json& document) {
  std::vector<StudyTagDefinition> library;
  if (!document.is_array()) throw tk::JsonError("标签库不是 JSON 数组");
  for (const tk::Json& element : document) {
    if (!element.is_object()) continue;
    StudyTagDefinition tag = StudyTagDefinition::fromJson(element);
    if (!tag.name.trimmed().isEmpty()) library.push_back(std::move(tag));
  }
  return library;
}

// A wrong shape is no error here: the caller gets nothing and uses the default colours. Other
// elements are skipped before counting, so five numbers and a string still make a palette, and
// numbers after the fifth are dropped.
std::optional<std::array<QRgb, 5>> paletteFrom(const tk::Json& document) {
  if (!document.is_array()) return std::nullopt;
  std::vector<QRgb> colors;
  for (const tk::Json& element : document) {
    // Read as 64 bits because an opaque colour exceeds a signed 32-bit integer: 0xFFFF0000 is
    // 4294901760. The cast keeps the low 32 bits, so -65536 gives the same colour.
    if (element.is_number()) colors.push_back(QRgb(element.get<qint64>()));
  }
  if (colors.size() < 5) return std::nullopt;
  std::array<QRgb, 5> palette{};
  std::copy_n(colors.begin(), palette.size(), palette.begin());
  return palette;
}

// Blank names go and the first of two same names stays, trimmed.
std::vector<StudyTagDefinition> storableLibrary(const std::vector<StudyTagDefinition>& library) {
  std::vector<StudyTagDefinition> kept;
  for (const StudyTagDefinition& tag : library) {
    const QString name = tag.name.trimmed();
    if (name.isEmpty()) continue;
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const auto& other) {
      return StudyController::isSameTagName(other.name, name);
    });
    // Given "Math ", "math" and a blank name, only "Math" is kept.
    if (!known) kept.push_back(tag.copyWith(name));
  }
  return kept;
}

auto findByExactName(std::vector<StudyTagDefinition>& library, const QString& name) {
  return std::find_if(library.begin(), library.end(), [&](const auto& tag) { return tag.name == name; });
}

}  // namespace

bool StudyController::isSameTagName(const QString& a, const QString& b) { return tagKey(a) == tagKey(b); }

QCoro::Task<void> StudyController::loadTagLibraryAsync() {
  const auto self = shared_from_this();
  std::vector<StudyTagDefinition> library;
  try {
    if (const auto document = co_await readModuleDocumentAsync(_moduleSettingRepos, kTagLibraryModule)) {
      library = libraryFrom(*document);
    }
  } catch (...) {
    // The stored document stays as it is until the next save replaces it.
    qWarning().noquote() << QStringLiteral("读取标签库失败：") + tk::ErrorRouter::describe(std::current_exception());
    library.clear();
  }
  // Also reached after a failed read, which then publishes an empty library.
  tagDefinitions.set(std::move(library));
}

QCoro::Task<void> StudyController::loadTagColorPaletteAsync() {
  const auto self = shared_from_this();
  std::optional<std::array<QRgb, 5>> palette;
  try {
    if (const auto document = co_await readModuleDocumentAsync(_moduleSettingRepos, kTagPaletteModule)) {
      palette = paletteFrom(*document);
    }
  } catch (...) {
    qWarning().noquote() << QStringLiteral("读取标签配色失败：") + tk::ErrorRouter::describe(std::current_exception());
  }
  // A missing row, an unusable document and a failed read all end in the default palette.
  _tagColorPalette = palette.value_or(defaultTagColorPalette);
}

std::optional<StudyTagDefinition> StudyController::findTagDefinition(const QString& name) const {
  const auto& library = tagDefinitions.value();
  const auto found =
      std::find_if(library.begin(), library.end(), [&](const auto& tag) { return isSameTagName(tag.name, name); });
  if (found == library.end()) return std::nullopt;
  return *found;
}

QCoro::Task<std::optional<StudyTagDefinition>> StudyController::createTagDefinitionAsync(QRgb color, QString name) {
  const auto self = shared_from_this();
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) co_return std::nullopt;
  // A name already in the library counts as success: the existing definition is returned with its
  // own colour, and the requested colour is ignored.
  if (auto existing = findTagDefinition(trimmed)) co_return existing;
  const StudyTagDefinition created{trimmed, color};
  auto library = tagDefinitions.value();
  library.push_back(created);
  if (!co_await _saveTagLibraryAsync(std::move(library))) co_return std::nullopt;
  co_return created;
}

QCoro::Task<bool> StudyController::deleteTagDefinitionAsync(QString name) {
  const auto self = shared_from_this();
  if (tagKey(name).isEmpty()) co_return false;
  auto library = tagDefinitions.value();
  const bool shrank = std::erase_if(library, [&](const auto& tag) { return isSameTagName(tag.name, name); }) > 0;
  std::vector<StudySet> carriers;
  // A set can carry a tag that the library does not list, so the sets are searched even when
  // nothing was erased above.
  for (StudySet& set : co_await _studySetRepos.getListAsync(StudySetQueryScope::all)) {
    if (std::any_of(set.tags.begin(), set.tags.end(), [&](const QString& tag) { return isSameTagName(tag, name); })) {
      carriers.push_back(std::move(set));
    }
  }
  if (!shrank && carriers.empty()) co_return false;
  // The library is saved before the sets are changed. If a set then fails to save, the method
  // returns false with the tag already gone from the library and from the earlier sets; a second
  // call finds the remaining carriers and continues.
  if (shrank && !co_await _saveTagLibraryAsync(std::move(library))) co_return false;
  for (const StudySet& set : carriers) {
    QStringList tags = set.tags;
    tags.removeIf([&](const QString& tag) { return isSameTagName(tag, name); });
    if (!co_await persistStudySetTagsAsync(set, tags)) co_return false;
    _replaceShownStudySet(set.copyWith({.tags = tags}));
  }
  co_return true;
}

// Puts the moved tag before next or, when next is not given, right after previous. In A, B, C,
// moving A with next C first leaves B, C and then gives B, A, C. A neighbour that is not found, or
// none at all, sends the tag to the end.
QCoro::Task<bool> StudyController::reorderTagDefinitionsAsync(std::optional<QString> previous,
                                                              std::optional<QString> next, QString moved) {
  const auto self = shared_from_this();
  auto library = tagDefinitions.value();
  const auto found = findByExactName(library, moved);
  if (found == library.end()) co_return false;
  // Copied first, because the erase destroys the element and invalidates the iterator. The target
  // is looked up only afterwards for the same reason.
  const StudyTagDefinition tag = *found;
  library.erase(found);
  auto target = library.end();
  if (next) {
    target = findByExactName(library, *next);
  } else if (previous) {
    target = findByExactName(library, *previous);
    if (target != library.end()) ++target;
  }
  library.insert(target, tag);
  co_return co_await _saveTagLibraryAsync(std::move(library));
}

QCoro::Task<bool> StudyController::replaceTagColorPaletteColorAsync(QRgb color, int index) {
  const auto self = shared_from_this();
  if (index < 0 || index >= int(_tagColorPalette.size())) co_return false;
  std::array<QRgb, 5> palette = _tagColorPalette;
  palette[size_t(index)] = color;
  tk::Json document = tk::Json::array();
  for (const QRgb value : palette) document.push_back(RecordValues::color(value));
  if (!co_await _saveModuleDocumentAsync(kTagPaletteModule, std::move(document))) co_return false;
  // Assigned only now, so a failed save leaves the palette in memory unchanged.
  _tagColorPalette = palette;
  co_return true;
}

// The filtered list is both what is saved and what is published, so memory and the stored document
// hold the same tags.
QCoro::Task<bool> StudyController::_saveTagLibraryAsync(std::vector<StudyTagDefinition> library) {
  std::vector<StudyTagDefinition> kept = storableLibrary(library);
  tk::Json document = tk::Json::array();
  for (const StudyTagDefinition& tag : kept) document.push_back(tag.toJson());
  if (!co_await _saveModuleDocumentAsync(kTagLibraryModule, std::move(document))) co_return false;
  tagDefinitions.set(std::move(kept));
  co_return true;
}

QCoro::Task<bool> StudyController::_saveModuleDocumentAsync(QString moduleName, tk::Json document) {
  const QString text = tk::json::dump(document);
  try {
    const auto row = co_await _moduleSettingRepos.getByModuleNameAsync(moduleName);
    // The first save of a module creates its row; later ones keep that row and replace its text
    // and time. An exception from either becomes false, so callers have a single failure to
    // handle.
    if (!row) {
      co_return co_await _moduleSettingRepos.saveByModuleNameAsync(
          ModuleSetting(QUuid::createUuid().toString(QUuid::WithoutBraces), moduleName, text));
    }
    co_return co_await _moduleSettingRepos.updateByModuleNameAsync(row->copyWith(text, QDateTime::currentDateTime()));
  } catch (...) {
    qWarning().noquote() << QStringLiteral("保存标签设置失败：") + tk::ErrorRouter::describe(std::current_exception());
  }
  co_return false;
}

void StudyController::_replaceShownStudySet(const StudySet& studySet) {
  for (tk::Rx<std::vector<StudySet>>* list : {&studySets, &trashedStudySets}) {
    auto sets = list->value();
    const auto found = std::find_if(sets.begin(), sets.end(), [&](const auto& set) { return set.id == studySet.id; });
    // A list that does not hold the set is left alone: nothing is added and no new value is
    // published.
    if (found == sets.end()) continue;
    *found = studySet;
    list->set(std::move(sets));
  }
}
