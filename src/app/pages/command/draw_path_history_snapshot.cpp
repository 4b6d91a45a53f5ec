#include "pages/command/draw_path_history_snapshot.h"

#include "toolkit/async/outcome.h"
#include "toolkit/async/take_result.h"
#include "base/app_paths.h"
#include "base/format_error.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <stdexcept>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little, "samples.bin holds the points as little-endian doubles");

namespace {

const QString kFeature = QStringLiteral("stroke_history");
const QString kMetadataFile = QStringLiteral("metadata.json");
const QString kSamplesFile = QStringLiteral("samples.bin");

// Strokes per worker below which splitting the metadata costs more than it saves.
constexpr std::size_t kMinStrokesPerMetadataPart = 128;

// The number of workers that share the encoding or decoding of the metadata.
std::size_t metadataWorkers() { return std::size_t(std::max(1, QThread::idealThreadCount())); }

using StrokeRun = std::span<const std::shared_ptr<DrawPath>>;
using WritePiece = std::function<bool(const char* data, qint64 size)>;

// What a worker made, or what stopped it as it was raised: an exception
// thrown on a worker would reach the caller without its type.
template <typename Make>
tk::Outcome<std::invoke_result_t<Make>> caught(Make make) {
  try {
    return tk::Outcome<std::invoke_result_t<Make>>::success(make());
  } catch (...) {
    return tk::Outcome<std::invoke_result_t<Make>>::failure(std::current_exception());
  }
}

// What the workers made, in order, once every one is done: a failure ends
// no wait while other workers still read what the caller holds. The first
// failure, in order, is raised.
template <typename T>
QCoro::Task<std::vector<T>> madeInOrder(std::vector<QFuture<tk::Outcome<T>>> work) {
  std::vector<tk::Outcome<T>> outcomes;
  for (auto& worker : work) outcomes.push_back(co_await tk::takeResult(std::move(worker)));
  std::vector<T> made;
  for (tk::Outcome<T>& outcome : outcomes) made.push_back(std::move(outcome).take());
  co_return made;
}

// Workers give back the text of what stopped them, as an exception thrown
// on a worker would reach the caller without its type and message. The
// snapshot lives no longer than the process and its directory goes on a
// failure, so the file is written in place and not synced to disk.
QString writeFile(const QString& path, const std::function<bool(const WritePiece&)>& writePieces) {
  QFile file(path);
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                       writePieces([&file](const char* data, qint64 size) { return file.write(data, size) == size; }) &&
                       file.flush();
  if (written) return {};
  return QStringLiteral("写入笔迹历史失败 %1: %2").arg(path, file.errorString());
}

// The row maps of a run of strokes, comma-separated: the members of the
// metadata array without its brackets.
std::string metadataMembers(StrokeRun strokes) {
  std::string members;
  for (const auto& stroke : strokes) {
    tk::Json map = stroke->toMap(false);
    map["sampleCount"] = qint64(stroke->pointList()->size());
    map["visable"] = stroke->visable;
    if (!members.empty()) members += ',';
    members += map.dump();
  }
  return members;
}

QString writeMetadata(const QString& path, const std::vector<std::string>& parts) {
  return writeFile(path, [&parts](const WritePiece& write) {
    // Only the parts of no strokes at all are empty, and then there is one.
    bool written = write("[", 1);
    for (std::size_t index = 0; index < parts.size() && written; ++index)
      written = (index == 0 || write(",", 1)) && write(parts[index].data(), qint64(parts[index].size()));
    return written && write("]", 1);
  });
}

static_assert(sizeof(StrokePoint) == 3 * sizeof(double), "a stroke's points are written as they lie in memory");

QString writeSamples(const QString& path, const DrawPathList& strokes) {
  return writeFile(path, [&strokes](const WritePiece& write) {
    return std::all_of(strokes.begin(), strokes.end(), [&write](const auto& stroke) {
      const std::vector<StrokePoint>& points = stroke->pointList()->points();
      return write(reinterpret_cast<const char*>(points.data()), qint64(points.size() * sizeof(StrokePoint)));
    });
  });
}

// The strokes cut into one run per worker, each of at least
// kMinStrokesPerMetadataPart strokes.
std::vector<StrokeRun> metadataRuns(const DrawPathList& strokes) {
  const std::size_t count =
      std::clamp<std::size_t>(strokes.size() / kMinStrokesPerMetadataPart, 1, metadataWorkers());
  std::vector<StrokeRun> runs;
  for (std::size_t part = 0; part < count; ++part) {
    const std::size_t first = strokes.size() * part / count;
    runs.push_back(StrokeRun(strokes).subspan(first, strokes.size() * (part + 1) / count - first));
  }
  return runs;
}

// The metadata is encoded in runs on as many workers as there are cores and
// each file is written on a worker of its own, away from the event loop;
// the strokes stay in the caller's frame, so that none ends on a worker.
QCoro::Task<void> writeSnapshotFiles(QString directoryPath, const DrawPathList& strokes) {
  const QDir directory(directoryPath);
  QFuture<QString> samples =
      QtConcurrent::run([path = directory.filePath(kSamplesFile), &strokes] { return writeSamples(path, strokes); });
  std::vector<QFuture<tk::Outcome<std::string>>> encodings;
  for (StrokeRun run : metadataRuns(strokes))
    encodings.push_back(QtConcurrent::run([run] { return caught([run] { return metadataMembers(run); }); }));
  tk::Outcome<std::vector<std::string>> parts = co_await tk::awaitOutcome(madeInOrder(std::move(encodings)));
  if (!parts) {
    co_await tk::takeResult(std::move(samples));
    parts.rethrowIfFailed();
  }
  QFuture<QString> metadata =
      QtConcurrent::run([path = directory.filePath(kMetadataFile), parts = std::move(parts).take()] {
        return writeMetadata(path, parts);
      });
  const QString metadataFailure = co_await tk::takeResult(std::move(metadata));
  const QString samplesFailure = co_await tk::takeResult(std::move(samples));
  for (const QString& failure : {metadataFailure, samplesFailure}) {
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
  }
}

// The positions of the commas between the members of the JSON array that
// the text holds, and of its brackets, found by following its strings and
// nesting; nothing when the text is not one bracketed array with only white
// space around it.
struct ArrayOutline {
  std::size_t open;
  std::vector<std::size_t> commas;
  std::size_t close;
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<ArrayOutline> arrayOutlineOf(std::string_view text) {
  const std::size_t open = text.find_first_not_of(" \t\n\r");
  if (open == std::string_view::npos || text[open] != '[') return std::nullopt;
  ArrayOutline outline{open, {}, 0};
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t index = open; index < text.size(); ++index) {
    const char c = text[index];
    if (inString) {
      inString = escaped || c != '"';
      escaped = !escaped && c == '\\';
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ',' && depth == 1) {
      outline.commas.push_back(index);
    } else if ((c == ']' || c == '}') && --depth == 0) {
      outline.close = index;
      const bool onlySpaceAfter = std::all_of(text.begin() + index + 1, text.end(), isJsonSpace);
      return onlySpaceAfter ? std::optional(outline) : std::nullopt;
    }
  }
  return std::nullopt;
}

// The metadata text cut between members into arrays of its own, one per
// worker: each parses apart from the others, and together they hold the
// members in order. A text that is no array stays whole, for its parse to
// say what is wrong with it.
std::vector<std::string> metadataPartsOf(std::string_view text) {
  const auto outline = arrayOutlineOf(text);
  const std::size_t count = outline ? std::min(metadataWorkers(), outline->commas.size() + 1) : 1;
  if (count == 1) return {std::string(text)};
  std::vector<std::size_t> cuts{outline->open};
  for (std::size_t part = 1; part < count; ++part) cuts.push_back(outline->commas[outline->commas.size() * part / count]);
  cuts.push_back(outline->close);
  std::vector<std::string> parts;
  for (std::size_t part = 0; part < count; ++part) {
    const std::string_view members = text.substr(cuts[part] + 1, cuts[part + 1] - cuts[part] - 1);
    // A part of no members is a doubled comma, which the whole text's parse refuses.
    if (std::all_of(members.begin(), members.end(), isJsonSpace)) return {std::string(text)};
    parts.push_back('[' + std::string(members) + ']');
  }
  return parts;
}

struct ReadFiles {
  std::vector<std::string> metadataParts;
  std::vector<double> samples;
  QString failure;
};

std::optional<QByteArray> readFile(const QString& path, QString& failure) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) return file.readAll();
  failure = QStringLiteral("读取笔迹历史失败 %1: %2").arg(path, file.errorString());
  return std::nullopt;
}

ReadFiles readFiles(const QString& directoryPath) {
  const QDir directory(directoryPath);
  ReadFiles files;
  const auto metadata = readFile(directory.filePath(kMetadataFile), files.failure);
  const auto samples = readFile(directory.filePath(kSamplesFile), files.failure);
  if (!metadata || !samples) return files;
  files.metadataParts = metadataPartsOf(std::string_view(metadata->constData(), std::size_t(metadata->size())));
  files.samples.resize(std::size_t(samples->size()) / sizeof(double));
  std::memcpy(files.samples.data(), samples->constData(), files.samples.size() * sizeof(double));
  return files;
}

// A part of the metadata parsed, with the number of samples its strokes
// claim: where the next part's points begin. A claim that is no count adds
// nothing; the decoding of its stroke refuses it.
struct ParsedPart {
  tk::Json array;
  std::size_t samples = 0;
};

ParsedPart parsePart(const std::string& text) {
  ParsedPart part{tk::Json::parse(text, nullptr, false)};
  if (!part.array.is_array()) return part;
  // Far beyond any file, and far from overflowing when added up.
  constexpr std::size_t kSampleClaimCap = std::numeric_limits<std::size_t>::max() / 8;
  for (const tk::Json& map : part.array) {
    const auto count = map.find("sampleCount");
    if (count == map.end() || !count->is_number_integer() || count->get<qint64>() <= 0) continue;
    part.samples = std::min(kSampleClaimCap, part.samples + std::min(kSampleClaimCap, std::size_t(count->get<qint64>())) * 3);
  }
  return part;
}

// The metadata parsed part by part on the workers, in order.
QCoro::Task<std::vector<ParsedPart>> parseMetadataAsync(std::vector<std::string> texts) {
  std::vector<QFuture<ParsedPart>> parsing;
  for (std::string& text : texts) parsing.push_back(QtConcurrent::run([text = std::move(text)] { return parsePart(text); }));
  std::vector<ParsedPart> parts;
  for (QFuture<ParsedPart>& parse : parsing) parts.push_back(co_await tk::takeResult(std::move(parse)));
  for (const ParsedPart& part : parts) {
    if (part.array.is_discarded()) throw std::runtime_error("笔迹历史的 metadata.json 不是 JSON");
    if (!part.array.is_array()) throw FormatError(QStringLiteral("笔迹历史的 metadata.json 不是数组"));
  }
  co_return parts;
}

const tk::Json& entryOf(const tk::Json& map, const char* key) {
  const auto found = map.find(key);
  if (found == map.end()) throw FormatError(QStringLiteral("笔迹历史缺少 %1").arg(QLatin1String(key)));
  return *found;
}

double numberOf(const tk::Json& map, const char* key) {
  const tk::Json& value = entryOf(map, key);
  if (!value.is_number()) throw FormatError(QStringLiteral("笔迹历史 %1 不是数值").arg(QLatin1String(key)));
  return value.get<double>();
}

DrawPath strokeOf(const tk::Json& map, const std::vector<double>& samples, std::size_t& position) {
  if (!map.is_object()) throw FormatError(QStringLiteral("笔迹历史的条目不是对象"));
  const tk::Json& count = entryOf(map, "sampleCount");
  const tk::Json& visable = entryOf(map, "visable");
  if (!count.is_number_integer() || count.get<qint64>() < 0 || !visable.is_boolean()) {
    throw FormatError(QStringLiteral("笔迹历史的 sampleCount 或 visable 无效"));
  }
  // Counted in points, so that no count is large enough to wrap round.
  if (std::size_t(count.get<qint64>()) > (samples.size() - position) / 3)
    throw FormatError(QStringLiteral("笔迹历史的采样点不足"));
  const std::size_t values = std::size_t(count.get<qint64>()) * 3;
  std::vector<StrokePoint> points;
  points.reserve(values / 3);
  for (std::size_t end = position + values; position < end; position += 3) {
    points.push_back({samples[position], samples[position + 1], samples[position + 2]});
  }
  const DrawPath::Points list = StrokePointList::make(std::move(points));
  // The map conversion repairs a stroke stored without size; the snapshot
  // gives back the stroke exactly as it was written.
  return DrawPath::fromMap(map, list).copyWith({.points = list,
                                                .offsetXOfPage = numberOf(map, "offsetXOfPage"),
                                                .offsetYOfPage = numberOf(map, "offsetYOfPage"),
                                                .width = numberOf(map, "width"),
                                                .height = numberOf(map, "height"),
                                                .visable = visable.get<bool>()});
}

DrawPathList decodePart(const tk::Json& array, const std::vector<double>& samples, std::size_t position) {
  DrawPathList strokes;
  for (const tk::Json& map : array) strokes.push_back(std::make_shared<DrawPath>(strokeOf(map, samples, position)));
  return strokes;
}

// Each part's strokes made on a worker from where the samples of the parts
// before it end; the first part's failure, in order, is raised.
QCoro::Task<DrawPathList> decodeStrokesAsync(std::vector<ParsedPart> parts, const std::vector<double>& samples) {
  std::vector<QFuture<tk::Outcome<DrawPathList>>> decoding;
  std::size_t position = 0;
  for (ParsedPart& part : parts) {
    decoding.push_back(QtConcurrent::run([array = std::move(part.array), &samples, position] {
      return caught([&] { return decodePart(array, samples, position); });
    }));
    // A part that claims more than there is fails, and the later ones go unread.
    position = std::min(samples.size(), position + part.samples);
  }
  DrawPathList strokes;
  for (const DrawPathList& part : co_await madeInOrder(std::move(decoding)))
    strokes.insert(strokes.end(), part.begin(), part.end());
  co_return strokes;
}

}  // namespace

QCoro::Task<DrawPathHistorySnapshot> DrawPathHistorySnapshot::createAsync(DrawPathList strokes) {
  const QString base = co_await AppPaths::temporaryDirectoryAsync(kFeature);
  QTemporaryDir directory(QDir(base).filePath(QStringLiteral("stroke_history_XXXXXX")));
  if (!directory.isValid()) {
    throw std::runtime_error(QStringLiteral("创建笔迹历史目录失败: %1").arg(directory.errorString()).toStdString());
  }
  // Until the files are written the directory removes itself on failure.
  co_await writeSnapshotFiles(directory.path(), strokes);
  directory.setAutoRemove(false);
  co_return DrawPathHistorySnapshot(directory.path());
}

QCoro::Task<DrawPathList> DrawPathHistorySnapshot::readAsync() const {
  ReadFiles files = co_await tk::takeResult(QtConcurrent::run(readFiles, _directory));
  if (!files.failure.isEmpty()) throw std::runtime_error(files.failure.toStdString());
  std::vector<ParsedPart> parts = co_await parseMetadataAsync(std::move(files.metadataParts));
  co_return co_await decodeStrokesAsync(std::move(parts), files.samples);
}

QCoro::Task<void> DrawPathHistorySnapshot::disposeAsync() const {
  const QString base = co_await AppPaths::temporaryDirectoryAsync(kFeature);
  // Only a directory of our own private temporary folder is ever removed.
  if (QFileInfo(_directory).absolutePath() != QDir(base).absolutePath()) co_return;
  QDir directory(_directory);
  if (directory.exists()) directory.removeRecursively();
}
