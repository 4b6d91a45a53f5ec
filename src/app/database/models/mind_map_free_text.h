#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>

// A rectangle of rich text anywhere on a mind map. In memory the text holds
// one entry per grapheme cluster; `styledTextJson` always stores its runs.
class MindMapFreeText {
 public:
  struct Placement {
    QString id;
    QString studySetId;
    QString mindMapId;
    QRectF rect;
    qint64 sortIndex = 0;
    QDateTime creationTime;
    QDateTime updateTime;
    qint64 coordinateUnitVersion = 1;
  };

  MindMapFreeText(Placement placement, const StyledCharacterList& styledText);

  tk::Json toMap() const;
  static MindMapFreeText fromMap(const tk::Json& map);

  QRectF rect() const;
  bool contains(const QPointF& point) const;
  QPointF center() const { return rect().center(); }
  void setRect(const QRectF& rect);
  void updateStyledText(const StyledCharacterList& characters);

  // Runs merged, then each run in its map form.
  static QString serializeStyledCharacterList(const StyledCharacterList& list);
  // One entry per grapheme cluster; JSON null reads as no text.
  static StyledCharacterList deserializeStyledCharacterList(const QString& text);
  static StyledCharacterList eachToCombine(const StyledCharacterList& list);
  static StyledCharacterList combineToEach(const StyledCharacterList& list);

  QString id;
  QString studySetId;
  QString mindMapId;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  QString styledTextJson;
  qint64 sortIndex = 0;
  QDateTime creationTime;
  QDateTime updateTime;
  // Runtime state of the view, never stored.
  bool isSelected = false;
  bool isEditing = false;
  StyledCharacterList styledText;
  qint64 coordinateUnitVersion = 1;

 private:
  void setStyledText(const StyledCharacterList& characters);
};
