#pragma once

#include "toolkit/async/async_mutex.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace tk {

// A value read with the wrong type, or a value the file cannot hold.
class PreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process-wide typed key-value store: booleans, 64-bit integers, doubles,
// texts and text lists under text keys. Values live in memory and in one JSON
// file (mode 0600) that every change rewrites atomically; a change shows in
// memory only once the file holds it, so what is read always matches the
// disk. Changes run one after another in call order. UI thread only.
class Preferences : public std::enable_shared_from_this<Preferences> {
 public:
  using Value = std::variant<bool, qint64, double, QString, QStringList>;
  // How far a change gets before it counts as made: flushed to the disk
  // (the default), or written into the file only. A written change survives
  // the end of this process; it reaches the disk with the next flushed
  // change or the system's own write-back, and a crash of the system may
  // lose it. For values written often while the user waits, such as the
  // progress of start-up, where a flush each time would cost more than the
  // work itself.
  enum class Durability { flushed, written };

  // The shared store, loaded from defaultFilePath() on first use.
  static std::shared_ptr<Preferences> instance();
  static QString defaultFilePath();
  // Makes the shared store the one kept in filePath (loaded now); tests use
  // it to start from a file of their own.
  static void useFile(const QString& filePath);
  // Forgets the shared store; the next instance() loads the default file.
  static void resetInstance();

  // A store of its own over filePath, whose directory must exist. A missing
  // file is an empty store; an unreadable one is logged and read as empty.
  static std::shared_ptr<Preferences> load(const QString& filePath);

  const QString& filePath() const { return _filePath; }

  bool contains(const QString& key) const;
  QStringList keys() const;
  // The value whatever its type.
  std::optional<Value> value(const QString& key) const;

  // Nothing for an absent key; PreferencesError for a value of another type.
  // getDouble also takes an integer, as every real reader here does.
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  // Each gives whether the file now holds the change; on false nothing
  // changed. setDouble raises PreferencesError for a value that is not
  // finite, which the file cannot hold.
  QCoro::Task<bool> setBool(QString key, bool value, Durability durability = Durability::flushed);
  QCoro::Task<bool> setInt(QString key, qint64 value);
  QCoro::Task<bool> setDouble(QString key, double value);
  QCoro::Task<bool> setString(QString key, QString value, Durability durability = Durability::flushed);
  QCoro::Task<bool> setStringList(QString key, QStringList value);
  QCoro::Task<bool> remove(QString key);
  QCoro::Task<bool> clear();

 private:
  using Values = std::map<QString, Value>;

  Preferences(QString filePath, Values values);

  template <typename T>
  std::optional<T> typed(const QString& key) const;
  QCoro::Task<bool> set(QString key, Value value, Durability durability = Durability::flushed);
  QCoro::Task<bool> change(std::function<void(Values&)> edit, Durability durability = Durability::flushed);

  QString _filePath;
  Values _values;
  AsyncMutex _writeLock;
};

}  // namespace tk
