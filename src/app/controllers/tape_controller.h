#pragma once

#include "controllers/tape_settings.h"
#include "database/models/tape.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Names one stored tape.
struct TapeKey {
  QString filePathName;
  QString tapeId;

  bool operator==(const TapeKey&) const = default;
};

// The memory tapes of the open study set. Every write goes to the database
// first; memory changes and listeners hear of it only when it succeeded.
class TapeController {
 public:
  virtual ~TapeController() = default;

  // The tape with that id in the in-memory list of the document.
  virtual std::optional<Tape> getTape(const QString& filePathName, const QString& tapeId) const = 0;
  // Copies of the scope's tapes in memory; empty when it is not loaded.
  virtual std::vector<Tape> getDocumentTapes(const QString& filePathName) const = 0;
  // All in one transaction; an empty list answers true.
  virtual QCoro::Task<bool> updateTapesAsync(std::vector<Tape> tapes) = 0;
  // The tapes removed; keys without a tape in memory are passed over; empty
  // when the transaction failed.
  virtual QCoro::Task<std::vector<Tape>> deleteTapesAsync(std::vector<TapeKey> keys) = 0;
  // All in one transaction.
  virtual QCoro::Task<bool> addTapesAsync(std::vector<Tape> tapes) = 0;
  // Drops what is loaded and reads the open scopes again.
  virtual QCoro::Task<void> reloadAsync() = 0;

  // Covers (true) or reveals one tape in memory; not an undoable edit. True
  // without a write when it already is so; false when the tape is not in
  // memory or the write failed (memory is put back).
  virtual QCoro::Task<bool> setTageVisualAsync(TapeKey key, bool isVisual) = 0;
  // Every tape of those documents that differs, in one write.
  virtual QCoro::Task<void> setAllTageVisualAsync(bool isVisual, QStringList filePathNames) = 0;

  // Hidden while a tool shows its own copy of the tape.
  virtual bool isUnVisible(const QString& tapeId) const = 0;
  // Exactly these tapes are hidden; an empty list shows every tape again.
  virtual void replaceUnVisible(QStringList tapeIds) = 0;

  // The tape tool's settings; a change made there is stored by
  // saveSettingsAsync.
  virtual TapeSettings& settings() = 0;
  virtual QCoro::Task<void> saveSettingsAsync() = 0;

  // The panel's changes of the settings. Each saves when it changed
  // something; a pattern look (any other look is ignored), a slot choice
  // and a released width slider save always.
  QCoro::Task<void> setCurrentDrawModeAsync(TapeDrawMode mode);
  QCoro::Task<void> setCurrentStyleCategoryAsync(TapeStyleCategory category);
  QCoro::Task<void> setCurrentPatternStyleAsync(ETextureStyle style);
  // While the width slider moves: memory only.
  void setCurrentTapeWidth(double millimetres);
  QCoro::Task<void> setCurrentTapeWidthAsync(double millimetres);
  QCoro::Task<void> selectPaletteSlotAsync(int index);
  QCoro::Task<void> replacePaletteSlotColorAsync(int index, QRgb color);

  // +1 after every change of the tapes or of a cover state.
  tk::Rx<qint64> tapeStateRevision{0};
};
