/*
 * Keeps typed settings in a map in memory, backed by one file that holds a single JSON object.
 * Loading decodes the file once, and getters afterwards answer from the map without touching the
 * disk. Setters, removal and clearing all pass through change(), which edits a copy under a write
 * lock, lets a pool thread replace the whole file and adopts the copy only when that worked. A
 * getter called while a write is pending therefore still returns the old value.
 */
#include "toolkit/storage/preferences.h"

#include "toolkit/json/json.h"
#include "toolkit/storage/user_directories.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace tk {

namespace {

std::shared_ptr<Preferences>& sharedInstance() {
  static std::shared_ptr<Preferences> instance;
  return instance;
}

const char* typeName(const Preferences::Value& value) {
  // The variant's index picks the entry, so the order here must follow the alternatives of
  // Preferences::Value.
  static const char* const names[] = {"a boolean", "an integer", "a double", "a text", "a text list"};
  return names[value.index()];
}

template <typename T>
const char* typeName() {
  return typeName(Preferences::Value(T{}));
}

Json encodeValue(const Preferences::Value& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, QString>) {
          return v.toStdString();
        } else if constexpr (std::is_same_v<T, QStringList>) {
          Json list = Json::array();
          for (const QString& item : v) list.push_back(item.toStdString());
          return list;
        } else {
          return v;
        }
      },
      value);
}

std::optional<Preferences::Value> decodeValue(const Json& json) {
  if (json.is_boolean()) return json.get<bool>();
  // Non-negative integers parse as unsigned, and one beyond qint64 would wrap: 9223372036854775808
  // would become -9223372036854775808. Smaller ones also count as integers and pass to the next
  // check.
  if (json.is_number_unsigned() && json.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
    return std::nullopt;
  }
  if (json.is_number_integer()) return json.get<qint64>();
  if (json.is_number_float()) return json.get<double>();
  if (json.is_string()) return QString::fromStdString(json.get<std::string>());
  if (!json.is_array()) return std::nullopt;
  QStringList list;
  for (const Json& item : json) {
    // One item that is not a text rejects the whole list; an empty array gives an empty list.
    if (!item.is_string()) return std::nullopt;
    list.append(QString::fromStdString(item.get<std::string>()));
  }
  return list;
}

QByteArray encodeFile(const std::map<QString, Preferences::Value>& values) {
  Json object = Json::object();
  for (const auto& [key, value] : values) object[key.toStdString()] = encodeValue(value);
  return QByteArray::fromStdString(object.dump(2));
}

// A missing, unreadable or malformed file gives an empty map, and only the missing one does so
// without a warning. An entry of an unsupported type costs just that entry.
std::map<QString, Preferences::Value> decodeFile(const QString& path) {
  std::map<QString, Preferences::Value> values;
  QFile file(path);
  if (!file.exists()) return values;
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning().noquote() << "Preferences: cannot read" << path << "-" << file.errorString();
    return values;
  }
  const QByteArray text = file.readAll();
  const std::optional<Json> json = json::tryParse(std::string_view(text.constData(), size_t(text.size())));
  if (!json || !json->is_object()) {
    qWarning().noquote() << "Preferences:" << path << "is not a JSON object; starting empty";
    return values;
  }
  for (const auto& [key, item] : json->items()) {
    if (auto value = decodeValue(item)) {
      values.emplace(QString::fromStdString(key), std::move(*value));
    } else {
      qWarning().noquote() << "Preferences: dropping" << QString::fromStdString(key) << "of an unsupported type";
    }
  }
  return values;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file a rename is about to replace, held open: the rename then leaves
// its blocks allocated until the descriptor closes. -1 without a file.
int holdReplacedFile(const QString& path) { return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC); }

// Freeing the blocks of a replaced file waits for the device on a disk
// mounted with online discard, a millisecond or more per change; a thread of
// its own closes the last descriptor, so that neither the change's caller
// nor the next change waits for it.
void releaseReplacedFile(int descriptor) {
  if (descriptor < 0) return;
  // Never deleted, so that exit does not wait for a queued close; the system closes what is left.
  static QThreadPool* const releaser = [] {
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    return pool;
  }();
  releaser->start([descriptor] { ::close(descriptor); });
}

// replace(), a rename over path that answers whether it happened, with the
// replaced file freed afterwards off this thread.
template <typename Replace>
bool replaceFreeingLater(const QString& path, Replace replace) {
  // Opened before the rename, because afterwards the path names the new file.
  const int replaced = holdReplacedFile(path);
  const bool done = replace();
  releaseReplacedFile(replaced);
  return done;
}

// Flushed before it replaces the file (QSaveFile syncs on commit).
bool writeFileFlushed(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // Each step runs only if the one before succeeded, so commit() is reached with all bytes
  // written; otherwise the old file stays. Permissions are narrowed before the first byte goes in.
  const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(kOwnerOnly) &&
                       file.write(bytes) == bytes.size() && replaceFreeingLater(path, [&] { return file.commit(); });
  if (!written) qWarning().noquote() << "Preferences: cannot write" << path << "-" << file.errorString();
  return written;
}

// Still replaces the file whole, by a rename, so that a reader never sees
// half of it; only the flush is left out.
bool writeFileUnflushed(const QString& path, const QByteArray& bytes) {
  // Beside the target, so that the rename stays within one directory. The name is fixed, so two
  // writes to one path must not overlap; within one Preferences the write lock sees to that.
  const QString pending = path + QStringLiteral(".pending");
  QFile file(pending);
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.setPermissions(kOwnerOnly) &&
                 file.write(bytes) == bytes.size();
  file.close();
  // write() may only have filled QFile's buffer, so a full disk can show as late as the flush in
  // close(). Checking before the rename keeps a cut-off file from replacing a good one.
  written = written && file.error() == QFileDevice::NoError;
  std::error_code error;
  written = written && replaceFreeingLater(path, [&] {
              // Overwrites an existing target, which QFile::rename refuses to do.
              std::filesystem::rename(pending.toStdU16String(), path.toStdU16String(), error);
              return !error;
            });
  if (!written) {
    qWarning().noquote() << "Preferences: cannot write" << path << "-" << file.errorString()
                         << QString::fromStdString(error.message());
    QFile::remove(pending);
  }
  return written;
}

// Runs on a worker: plain data in, success out.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, Preferences::Durability durability) {
  return durability == Preferences::Durability::flushed ? writeFileFlushed(path, bytes)
                                                        : writeFileUnflushed(path, bytes);
}

}  // namespace

Preferences::Preferences(QString filePath, Values values) : _filePath(std::move(filePath)), _values(std::move(values)) {}

std::shared_ptr<Preferences> Preferences::instance() {
  auto& instance = sharedInstance();
  if (!instance) instance = load(defaultFilePath());
  return instance;
}

QString Preferences::defaultFilePath() { return UserDirectories::config() + QStringLiteral("/preferences.json"); }

// Code that already holds the previous instance keeps it, with its file and values; only later
// calls of instance() get the new one.
void Preferences::useFile(const QString& filePath) { sharedInstance() = load(filePath); }

void Preferences::resetInstance() { sharedInstance().reset(); }

std::shared_ptr<Preferences> Preferences::load(const QString& filePath) {
  // change() calls shared_from_this(), which throws on an object that no shared_ptr owns.
  return std::shared_ptr<Preferences>(new Preferences(filePath, decodeFile(filePath)));
}

bool Preferences::contains(const QString& key) const { return _values.count(key) != 0; }

QStringList Preferences::keys() const {
  QStringList keys;
  for (const auto& entry : _values) keys.append(entry.first);
  return keys;
}

std::optional<Preferences::Value> Preferences::value(const QString& key) const {
  const auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return it->second;
}

template <typename T>
std::optional<T> Preferences::typed(const QString& key) const {
  const auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  // A 3 in the file decodes as an integer, and getDouble then gives 3.0. It does not work the
  // other way: getInt throws on 3.0.
  if constexpr (std::is_same_v<T, double>) {
    if (const qint64* integer = std::get_if<qint64>(&it->second)) return double(*integer);
  }
  throw PreferencesError("preference \"" + key.toStdString() + "\" holds " + typeName(it->second) + ", not " +
                         typeName<T>());
}

std::optional<bool> Preferences::getBool(const QString& key) const { return typed<bool>(key); }
std::optional<qint64> Preferences::getInt(const QString& key) const { return typed<qint64>(key); }
std::optional<double> Preferences::getDouble(const QString& key) const { return typed<double>(key); }
std::optional<QString> Preferences::getString(const QString& key) const { return typed<QString>(key); }
std::optional<QStringList> Preferences::getStringList(const QString& key) const { return typed<QStringList>(key); }

QCoro::Task<bool> Preferences::setBool(QString key, bool value, Durability durability) {
  return set(std::move(key), value, durability);
}
QCoro::Task<bool> Preferences::setInt(QString key, qint64 value) { return set(std::move(key), value); }

QCoro::Task<bool> Preferences::setDouble(QString key, double value) {
  // This is a plain function, not a coroutine, so the exception leaves the call itself and not the
  // awaited task. JSON cannot express NaN or infinity: the value would be dumped as null, which
  // decodeValue refuses on the next load.
  if (!std::isfinite(value)) {
    throw PreferencesError("preference \"" + key.toStdString() + "\" cannot hold a value that is not finite");
  }
  return set(std::move(key), value);
}

QCoro::Task<bool> Preferences::setString(QString key, QString value, Durability durability) {
  return set(std::move(key), std::move(value), durability);
}

QCoro::Task<bool> Preferences::setStringList(QString key, QStringList value) {
  return set(std::move(key), std::move(value));
}

QCoro::Task<bool> Preferences::set(QString key, Value value, Durability durability) {
  return change([key = std::move(key), value = std::move(value)](Values& values) { values[key] = value; }, durability);
}

QCoro::Task<bool> Preferences::remove(QString key) {
  return change([key = std::move(key)](Values& values) { values.erase(key); });
}

QCoro::Task<bool> Preferences::clear() {
  return change([](Values& values) { values.clear(); });
}

QCoro::Task<bool> Preferences::change(std::function<void(Values&)> edit, Durability durability) {
  // Keeps the object alive across the awaits, even if useFile() drops the shared instance
  // meanwhile. Declared before the lock, so that _writeLock still exists when the lock is
  // released.
  const auto self = shared_from_this();
  const AsyncMutex::Lock lock = co_await _writeLock.lock();
  // Copied only once the lock is held: of two changes issued together, the second starts from the
  // map the first left, where an earlier copy would undo the first.
  Values next = _values;
  edit(next);
  // Removing an absent key or setting an equal value ends here as a success, without a write.
  if (next == _values) co_return true;
  // Encoding runs before the hand-over and the worker gets copies, so it never reads _values while
  // other code uses the map.
  const bool written = co_await QtConcurrent::run(writeFileAtomically, _filePath, encodeFile(next), durability);
  // On failure the old map stays and the caller gets false, not an exception.
  if (written) _values = std::move(next);
  co_return written;
}

}  // namespace tk
