/*
 * Chooses where a synced blob lands inside a study set's folder and keeps the payload field that
 * names it in step with that place. A static table ties each usage and object type to one JSON
 * field, and every field lookup goes through it. Before a download, _resolveLocalPath tries the
 * path in the payload, then a name built from the reference, and throws if neither stays inside
 * the permitted folder. Afterwards _rewritePayloadPath stores the set-relative path, while
 * _clearRefusedPayloadPaths blanks picture paths that fail the segment checks.
 */
#include "services/sync/sync_blob_download_service.h"

#include "api/models/sync_protocol.h"
#include "utils/path_segments.h"
#include "base/state_error.h"
#include "utils/study_set_resource_path_service.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Counted in QChar units. _limitFileNameLength cuts to this bound and _isSafeSegment refuses
// anything longer, so both must share it.
constexpr qsizetype kBlobNameMaxLength = 120;
const QString kBlobDocumentUsage = QStringLiteral("study_document_file");

struct BlobUsageRow {
  const char* usage;
  const char* objectType;
  const char* field;
  // At most one row of an object type is true, as _resolveUsage takes the first match: a
  // StudyDocument reference without a usage means the document file, not its cover.
  bool defaultOfType;
};

// Built on first use and never changed afterwards, so the row pointers handed out by
// blobUsageRowOf stay valid.
const std::vector<BlobUsageRow>& blobUsageTable() {
  static const std::vector<BlobUsageRow> rows = {
      {"study_set_cover", "StudySet", "coverPath", true},
      {"study_document_file", "StudyDocument", "filePathName", true},
      {"study_document_cover", "StudyDocument", "coverPathName", false},
      {"draw_object_picture", "TextOrPictureInfo", "data", true},
      {"doc_card_extract_picture", "DocCardContent", "extractPicture", true},
      {"ex_page_picture", "ExPage", "picturePath", true},
      {"review_object_picture", "ReviewObject", "data", true},
  };
  return rows;
}

// Both type and usage must match: "study_document_cover" on a StudySet gives null, so a usage
// can't reach a field of another type.
const BlobUsageRow* blobUsageRowOf(const QString& objectType, const QString& usage) {
  for (const auto& row : blobUsageTable()) {
    if (objectType == QLatin1String(row.objectType) && usage == QLatin1String(row.usage)) return &row;
  }
  return nullptr;
}

PathSegments blobPlatformPath(const QString& path) { return PathSegments::parse(path, PathSegments::platformStyle()); }

// Windows maps these names to devices even with an extension, so "NUL.txt" and "com1" match while
// "console" and "COM10" don't. The test runs on all platforms.
bool isReservedWindowsDeviceName(const QString& segment) {
  static const QRegularExpression reserved(QStringLiteral(R"(^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\..*)?$)"),
                                           QRegularExpression::CaseInsensitiveOption);
  return reserved.match(segment).hasMatch();
}

// The extension of a name, from its last "." on; none when that dot starts it.
QString blobNameExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot) : QString();
}

}  // namespace

// A usage named by the reference is returned even if no table row has it; the field lookup then
// fails and no payload field is rewritten. An empty result makes _takingPartRefs drop the
// reference.
QString SyncBlobDownloadService::_resolveUsage(const Ref& ref, const QString& objectType) {
  const QString usage = ref.value(QStringLiteral("usage"));
  if (!usage.isEmpty()) return usage;
  for (const auto& row : blobUsageTable()) {
    if (row.defaultOfType && objectType == QLatin1String(row.objectType)) return QString::fromLatin1(row.usage);
  }
  return {};
}

// An unknown pair, a non-object payload, a missing field and a null all give nullopt. A present
// but empty text is still returned, so callers test for it themselves.
std::optional<QString> SyncBlobDownloadService::_payloadPathForUsage(const tk::Json& payload,
                                                                     const QString& objectType,
                                                                     const QString& usage) {
  const BlobUsageRow* row = blobUsageRowOf(objectType, usage);
  if (!row || !payload.is_object()) return std::nullopt;
  const auto found = payload.find(row->field);
  if (found == payload.end() || found->is_null()) return std::nullopt;
  return tk::json::textForm(*found);
}

// Judges one path segment by rules that hold on all platforms. Slashes are not among the tested
// characters, so a path has to be split first. ".meta" is the one accepted name that starts with a
// dot.
bool SyncBlobDownloadService::_isSafeSegment(const QString& segment) {
  static const QRegularExpression forbidden(QStringLiteral(R"([<>:"|?*\x{0000}-\x{001F}])"));
  if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
  if (segment.startsWith(QLatin1Char('.')) && segment != QLatin1String(".meta")) return false;
  if (segment == QLatin1String("assets") || segment.size() > kBlobNameMaxLength) return false;
  // Windows drops a trailing dot or space, which would make two different names meet on one file.
  if (segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' '))) return false;
  return !segment.contains(forbidden) && !isReservedWindowsDeviceName(segment);
}

// One bad segment refuses the whole path: "a\b.png" becomes "a/b.png", but "a//b.png" has an empty
// segment and "a/../b.png" a "..", so both give nullopt.
std::optional<QString> SyncBlobDownloadService::_safePayloadRelativePath(const tk::Json& payload,
                                                                         const QString& objectType,
                                                                         const QString& usage) {
  const auto path = _payloadPathForUsage(payload, objectType, usage);
  if (!path || path->isEmpty()) return std::nullopt;
  // Parsed by Windows rules on every platform, because "C:\x" would pass for a relative name
  // elsewhere.
  if (PathSegments::parse(*path, PathSegments::Style::windows).isAbsolute()) return std::nullopt;
  const QString slashed = QString(*path).replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Catches a rooted path without a drive, such as "\x", whatever the parse above makes of it.
  if (slashed.startsWith(QLatin1Char('/'))) return std::nullopt;
  const QStringList segments = slashed.split(QLatin1Char('/'));
  for (const auto& segment : segments) {
    if (!_isSafeSegment(segment)) return std::nullopt;
  }
  return segments.join(QLatin1Char('/'));
}

QString SyncBlobDownloadService::_downloadDirectory(const QString& studySetDir, const QString& usage) {
  if (usage == kBlobDocumentUsage) return blobPlatformPath(studySetDir).normalized();
  return StudySetResourcePathService::directoryFor(studySetDir, usage);
}

// Returns the normalised target and may give two references the same one; the download side puts
// such tasks in sequence. A picture path that is well formed but outside its resource folder is
// not an error: the file gets a generated name in that folder instead.
QString SyncBlobDownloadService::_resolveLocalPath(const Ref& ref, const QString& objectType, const tk::Json& payload,
                                                   const QString& studySetDir, const QString& usage) {
  const PathSegments setFolder = blobPlatformPath(studySetDir);
  const bool document = usage == kBlobDocumentUsage;
  const PathSegments folder = blobPlatformPath(_downloadDirectory(studySetDir, usage));
  // Every file stays strictly inside the set's folder, and everything but a
  // document inside its own resource folder, whatever the server names.
  const auto isAllowed = [&](const PathSegments& path) {
    return path.isInside(setFolder) && (document || (path.isInside(folder) && folder.isInside(setFolder)));
  };
  if (const auto relative = _safePayloadRelativePath(payload, objectType, usage)) {
    // Payload paths are relative to the set's folder, not to the resource folder, which matches
    // what _rewritePayloadPath writes.
    const PathSegments candidate = setFolder.joined(relative->split(QLatin1Char('/')));
    if (isAllowed(candidate)) return candidate.normalized();
  }
  QString name = _resolveFileName(ref, objectType, payload, usage);
  // If the blob id also gives a refused name, the last resort is "blob" plus the extension, such
  // as "blob.png" for image/png.
  if (!_isSafeSegment(name)) name = _blobBackedFileName(ref);
  if (!_isSafeSegment(name)) name = QStringLiteral("blob") + _resolveBlobFileExtension(ref);
  const PathSegments target = folder.joined({name});
  if (!isAllowed(target)) {
    throw StateError(QStringLiteral("同步文件路径不在学习集目录内：") + ref.value(QStringLiteral("blobId")));
  }
  return target.normalized();
}

// Only documents keep a readable name, from the payload path first and the reference's fileName
// second. Other files are named after their blob id.
QString SyncBlobDownloadService::_resolveFileName(const Ref& ref, const QString& objectType, const tk::Json& payload,
                                                  const QString& usage) {
  if (usage != kBlobDocumentUsage) return _blobBackedFileName(ref);
  QString text = _payloadPathForUsage(payload, objectType, usage).value_or(QString());
  if (text.isEmpty()) text = ref.value(QStringLiteral("fileName"));
  if (text.isEmpty()) return _blobBackedFileName(ref);
  return _limitFileNameLength(StudySetResourcePathService::_sanitizePart(_crossPlatformBaseName(text)));
}

// The extension is added before the length limit, so a long id loses its own tail and keeps the
// extension.
QString SyncBlobDownloadService::_blobBackedFileName(const Ref& ref) {
  const QString blobId = ref.value(QStringLiteral("blobId"), QStringLiteral("blob"));
  return _limitFileNameLength(StudySetResourcePathService::_sanitizePart(blobId) + _resolveBlobFileExtension(ref));
}

// The MIME type wins over the file name. With an unlisted type, "Report.PDF" gives ".pdf"; with no
// usable dot either, the result is empty.
QString SyncBlobDownloadService::_resolveBlobFileExtension(const Ref& ref) {
  const QString fromType = _extensionFromMimeType(ref.value(QStringLiteral("mimeType")));
  if (!fromType.isEmpty()) return fromType;
  static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|])"));
  return blobNameExtension(_crossPlatformBaseName(ref.value(QStringLiteral("fileName"))))
      .toLower()
      .replace(forbidden, QStringLiteral("_"))
      .trimmed();
}

// The whole text must match apart from case, so "image/png; q=1" finds nothing and the file name
// decides.
QString SyncBlobDownloadService::_extensionFromMimeType(const QString& mimeType) {
  static const QHash<QString, QString> extensions = {
      {QStringLiteral("application/pdf"), QStringLiteral(".pdf")}, {QStringLiteral("image/png"), QStringLiteral(".png")},
      {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},      {QStringLiteral("image/webp"), QStringLiteral(".webp")},
      {QStringLiteral("image/gif"), QStringLiteral(".gif")},
  };
  return extensions.value(mimeType.toLower());
}

// Splits on both separators, since the name may come from another platform: "C:\a/b.pdf" gives
// "b.pdf". Without a separator both searches give -1 and the text is kept whole.
QString SyncBlobDownloadService::_crossPlatformBaseName(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype separator = std::max(trimmed.lastIndexOf(QLatin1Char('\\')), trimmed.lastIndexOf(QLatin1Char('/')));
  return trimmed.mid(separator + 1);
}

// A 130-character name ending in ".pdf" keeps 116 characters plus the 4 of the extension, 120 in
// all. An extension that alone fills the limit is cut like plain text.
QString SyncBlobDownloadService::_limitFileNameLength(const QString& name) {
  if (name.size() <= kBlobNameMaxLength) return name;
  const QString extension = blobNameExtension(name);
  const qsizetype keep = kBlobNameMaxLength - extension.size();
  return keep > 0 ? name.left(keep) + extension : name.left(kBlobNameMaxLength);
}

// Needs a localPath inside studySetDir: "/s/img/a.png" in "/s" is stored as "img/a.png", with
// forward slashes on every platform. Without a table row the payload stays untouched and the
// result is false.
bool SyncBlobDownloadService::_rewritePayloadPath(tk::Json& payload, const QString& localPath,
                                                  const QString& objectType, const QString& studySetDir,
                                                  const QString& usage) {
  const BlobUsageRow* row = blobUsageRowOf(objectType, usage);
  if (!row) return false;
  const QString relative = blobPlatformPath(localPath).relativeTo(blobPlatformPath(studySetDir)).join(QLatin1Char('/'));
  payload[row->field] = relative.toStdString();
  return true;
}

// Lets a batch skip changes without parsing their payloads. A change without references still
// counts if its type has a picture field, because that field may need clearing.
bool SyncBlobDownloadService::_mayNameFiles(const PulledSyncChange& change) {
  if (isDeleteOperation(change.operation)) return false;
  if (!change.blobRefs.empty()) return true;
  const auto& rows = blobUsageTable();
  return std::any_of(rows.begin(), rows.end(), [&](const BlobUsageRow& row) {
    return change.objectType == QLatin1String(row.objectType) && QLatin1String(row.usage) != kBlobDocumentUsage;
  });
}

bool SyncBlobDownloadService::_clearRefusedPayloadPaths(tk::Json& payload, const QString& objectType) {
  if (!payload.is_object()) return false;
  // A "data" field is taken for a path only when the type is 1. Without this test, ordinary text
  // that isn't a valid path would be blanked.
  const bool picture = payload.contains("type") && payload["type"].is_number() && payload["type"].get<double>() == 1;
  bool cleared = false;
  for (const auto& row : blobUsageTable()) {
    if (objectType != QLatin1String(row.objectType) || QLatin1String(row.usage) == kBlobDocumentUsage) continue;
    if (QLatin1String(row.field) == QLatin1String("data") && !picture) continue;
    const auto path = _payloadPathForUsage(payload, objectType, QString::fromLatin1(row.usage));
    // Missing, empty and acceptable paths are left alone and don't count as cleared, which spares
    // the caller a needless rewrite.
    if (!path || path->isEmpty() || _safePayloadRelativePath(payload, objectType, QString::fromLatin1(row.usage))) {
      continue;
    }
    payload[row.field] = "";
    cleared = true;
  }
  return cleared;
}
