#pragma once

#include "database/models/rect_extract_data.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// A rectangle extraction cut again: its rectangles, its position and the
// bytes of its picture file, which keeps its name. Its pick text becomes
// empty; undo brings back the text, the rectangles and the exact picture.
class CommandUpdateRectExtractData : public CommandBase, public IUndoable {
 public:
  struct Old {
    std::optional<std::vector<RectExtractData>> rectExtractData;
    std::optional<QString> pickText;
  };

  CommandUpdateRectExtractData(QString filePathName, QString cardId, QString contentId,
                               std::vector<RectExtractData> rectExtractData, QByteArray pictureBytes,
                               std::optional<QString> newPosition, Old supplied = {})
      : filePathName(std::move(filePathName)),
        cardId(std::move(cardId)),
        contentId(std::move(contentId)),
        rectExtractData(std::move(rectExtractData)),
        pictureBytes(std::move(pictureBytes)),
        suppliedOldRectExtractData(std::move(supplied.rectExtractData)),
        suppliedOldPickText(std::move(supplied.pickText)),
        newPosition(std::move(newPosition)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  QString cardId;
  QString contentId;
  std::vector<RectExtractData> rectExtractData;
  QByteArray pictureBytes;
  std::optional<std::vector<RectExtractData>> suppliedOldRectExtractData;
  std::optional<QString> suppliedOldPickText;
  std::optional<QString> newPosition;
  std::vector<RectExtractData> oldRectExtractData;
  QString oldPickText;
  QString oldPosition;
  // The picture file as it was just before the latest run.
  std::optional<QByteArray> pictureBackup;
  bool hasPictureBackup = false;

 private:
  QCoro::Task<bool> _writeOldDataAsync();
  // True without a picture path.
  bool _writePicture() const;
  bool _restorePicture() const;
  void _refresh() const;

  std::optional<QString> _picturePath;
};
