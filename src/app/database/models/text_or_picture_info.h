#pragma once

#include "database/models/e_draw_type.h"
#include "database/models/e_position_type.h"
#include "folira/canvas_text_editor/styled_character_runs.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The stored fields of a text or picture object, in column order.
struct TextOrPictureInfoFields {
  QString id;
  QString studySetId;
  QString filePathName;
  QString layerId;
  qint64 pageNumber = 1;
  EDrawType type = EDrawType::text;
  QString data;
  EPositionType positionType = EPositionType::pdfPage;
  double offsetX = 0;
  double offsetY = 0;
  double width = 0;
  double height = 0;
  double radian = 0;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime lastUpdateTime = QDateTime::currentDateTime();
  bool isLocked = false;
  qint64 coordinateUnitVersion = 1;
};

// A text box or a picture placed on a page or a free canvas. A text object
// keeps its rich text twice in memory: one entry per grapheme cluster
// (eachChars) and the runs that `data` stores (combineChars), both only up
// to TextLengthLimit.
class TextOrPictureInfo : public TextOrPictureInfoFields {
 public:
  using Fields = TextOrPictureInfoFields;

  struct CharsPlacement {
    QString id;
    QString studySetId;
    QString filePathName;
    QString layerId;
    qint64 pageNumber = 1;
    double offsetX = 0;
    double offsetY = 0;
    double width = 0;
    double height = 0;
    EPositionType positionType = EPositionType::pdfPage;
  };

  struct Changes {
    std::optional<QString> id, studySetId, filePathName, layerId;
    std::optional<qint64> pageNumber;
    std::optional<QString> data;
    std::optional<EPositionType> positionType;
    std::optional<double> offsetX, offsetY, width, height, radian;
    std::optional<bool> isLocked;
    std::optional<QDateTime> creationTime, lastUpdateTime;
  };

  // For a text object the character lists are read from `data`; raises when
  // it is not a JSON array of character maps.
  static TextOrPictureInfo fromData(Fields fields);
  // A new, unrotated text object holding the characters.
  static TextOrPictureInfo fromChars(const StyledCharacterList& characters, CharsPlacement placement);
  static TextOrPictureInfo fromMap(const tk::Json& map);
  tk::Json toMap() const;
  // Never changes `type` or `coordinateUnitVersion`.
  TextOrPictureInfo copyWith(const Changes& changes = {}) const;
  // Replaces the text in place, cut to TextLengthLimit; the times stay. A
  // stored text longer than the limit keeps what lies beyond it after the
  // new text, so that an edit of what is shown loses nothing of the rest.
  void updateChars(const StyledCharacterList& characters);

  static QString serializeStyledCharacterList(const StyledCharacterList& list);
  static StyledCharacterList deserializeStyledCharacterList(const QString& text);
  static StyledCharacterList eachToCombine(const StyledCharacterList& list);

  // The picture file inside the study set's folder, or none for a text
  // object or a stored path that leaves the folder.
  std::optional<QString> resolvePicturePath(const QString& studySetFolder) const;

  StyledCharacterList eachChars;
  StyledCharacterList combineChars;

 private:
  explicit TextOrPictureInfo(Fields fields) : Fields(std::move(fields)) {}

  // The stored characters beyond TextLengthLimit: never laid out or shown.
  StyledCharacterList _beyondLimit;
};
