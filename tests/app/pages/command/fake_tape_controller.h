/*
 * Keeps the tapes of each document in a list of their own, so tests can check both order and
 * content. Lookups share one private helper that returns a pointer into the stored list, which
 * updates write through and reads copy from. Deleting reports the tapes it removed, so a caller
 * can notice those that stayed. Hiding by id is held in a separate set and does not touch the
 * visual flag on the tapes.
 */
#pragma once

#include "controllers/tape_controller.h"

#include <QSet>

#include <algorithm>

// The tapes of each document in memory. Adds can be refused a given number
// of times, and some tapes refuse to be deleted.
class FakeTapeController : public TapeController {
 public:
  QCoro::Task<void> reloadAsync() override { co_return; }
  std::optional<Tape> getTape(const QString& filePathName, const QString& tapeId) const override {
    const auto found = find(filePathName, tapeId);
    return found ? std::optional<Tape>(*found) : std::nullopt;
  }
  std::vector<Tape> getDocumentTapes(const QString& filePathName) const override {
    const auto found = tapes.find(filePathName);
    return found == tapes.end() ? std::vector<Tape>{} : found->second;
  }
  QCoro::Task<bool> updateTapesAsync(std::vector<Tape> tapes) override {
    for (const Tape& tape : tapes) {
      // The parameter hides the member of the same name here, but find still searches the member.
      // An unknown tape ends the batch, and the tapes before it stay written.
      Tape* stored = find(tape.filePathName, tape.id);
      if (!stored) co_return false;
      *stored = tape;
    }
    co_return true;
  }
  QCoro::Task<std::vector<Tape>> deleteTapesAsync(std::vector<TapeKey> keys) override {
    std::vector<Tape> removed;
    for (const TapeKey& key : keys) {
      auto& list = tapes[key.filePathName];
      const auto found =
          std::find_if(list.begin(), list.end(), [&](const Tape& tape) { return tape.id == key.tapeId; });
      // Unknown and undeletable tapes are skipped without stopping the rest: for keys t1, t2, t3
      // with t2 undeletable, the result holds t1 and t3.
      if (found == list.end() || undeletable.contains(key.tapeId)) continue;
      removed.push_back(*found);
      list.erase(found);
    }
    co_return removed;
  }
  QCoro::Task<bool> addTapesAsync(std::vector<Tape> added) override {
    // The whole batch is checked before a tape is stored, so one that is already present refuses
    // all of them and no partial add is left behind.
    const bool present = std::any_of(added.begin(), added.end(),
                                     [&](const Tape& tape) { return find(tape.filePathName, tape.id) != nullptr; });
    if (refusedAdds > 0 || present) {
      // With refusedAdds at 1, the first add fails and brings it to 0, and the next add of new
      // tapes succeeds.
      --refusedAdds;
      co_return false;
    }
    for (const Tape& tape : added) tapes[tape.filePathName].push_back(tape);
    co_return true;
  }

  QCoro::Task<bool> setTageVisualAsync(TapeKey key, bool isVisual) override {
    Tape* stored = find(key.filePathName, key.tapeId);
    if (stored) stored->isVisual = isVisual;
    co_return stored != nullptr;
  }
  QCoro::Task<void> setAllTageVisualAsync(bool isVisual, QStringList filePathNames) override {
    // Indexing the map creates an empty list for a document that has none, which reads the same as
    // an unknown document.
    for (const QString& filePathName : filePathNames)
      for (Tape& tape : tapes[filePathName]) tape.isVisual = isVisual;
    co_return;
  }

  bool isUnVisible(const QString& tapeId) const override { return hidden.contains(tapeId); }
  // The new ids replace the old set and are not merged with it, so an empty list hides nothing.
  void replaceUnVisible(QStringList tapeIds) override { hidden = QSet<QString>(tapeIds.begin(), tapeIds.end()); }
  TapeSettings& settings() override { return tapeSettings; }
  QCoro::Task<void> saveSettingsAsync() override { co_return; }

  QStringList idsOf(const QString& filePathName) const {
    QStringList ids;
    if (const auto found = tapes.find(filePathName); found != tapes.end()) {
      for (const Tape& tape : found->second) ids << tape.id;
    }
    return ids;
  }

  std::map<QString, std::vector<Tape>> tapes;
  int refusedAdds = 0;
  QSet<QString> undeletable;
  QSet<QString> hidden;
  TapeSettings tapeSettings;

 private:
  // Unlike indexing, this lookup adds no entry for an unknown document. The cast lets const reads
  // and writing calls share it, and the pointer holds only until the list changes.
  Tape* find(const QString& filePathName, const QString& tapeId) const {
    const auto list = tapes.find(filePathName);
    if (list == tapes.end()) return nullptr;
    auto& entries = const_cast<std::vector<Tape>&>(list->second);
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Tape& tape) { return tape.id == tapeId; });
    return found == entries.end() ? nullptr : &*found;
  }
};
