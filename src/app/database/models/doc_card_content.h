#pragma once

#include "database/models/e_pick_type.h"
#include "database/models/rect_extract_data.h"
#include "database/models/text_extract_data.h"
#include "folira/widgets/e_extract_display_style.h"

#include <QDateTime>
#include <QSizeF>
#include <QStringList>

#include <optional>
#include <vector>

// One piece of a study card: extracted text, a cut rectangle, typed rich
// text or a small drawing canvas (whose drawing lives under the canvas
// scope "__card_canvas__" + id + ".canvas").
struct DocCardContent {
  QString id;
  QString cardId;
  QString studysetId;
  EPickType type = EPickType::textExtract;
  quint32 color = 0;
  QString pickText;
  // Typed rich text in the stored run form; empty when none.
  QString styledTextJson;
  QString extractPicture;
  // Extracts: the view matrix at extraction; canvases: the canvas-size JSON.
  QString position;
  QDateTime creationTime = QDateTime::currentDateTime();
  qint64 sortIndex = 0;
  QString filePathName;
  std::vector<TextExtractData> textExtractData;
  QStringList includeHyperLinks;
  std::vector<RectExtractData> rectExtractData;
  // None: border for rectangle extracts, borderFill for the others.
  std::optional<EExtractDisplayStyle> extractDisplayStyle;

  struct Changes {
    std::optional<QString> cardId;
    std::optional<QStringList> includeHyperLinks;
    std::optional<QString> pickText;
    std::optional<std::vector<RectExtractData>> rectExtractData;
  };

  // The map form leaves out "coordinateUnitVersion", a column the row has.
  tk::Json toMap() const;
  static DocCardContent fromMap(const tk::Json& map);
  DocCardContent copyWith(const Changes& changes) const;
  // The extract picture inside the study set's folder, or none when there is
  // none or its stored path leaves the folder.
  std::optional<QString> resolveExtractPicturePath(const QString& studySetFolder) const;
};

// Canvas sizes of canvas contents, in millimetres.
inline constexpr double kCardCanvasDefaultWidth = 360 / (72 / 25.4);
inline constexpr double kCardCanvasDefaultHeight = 300 / (72 / 25.4);
inline constexpr double kCardCanvasMinHeight = 120 / (72 / 25.4);
inline constexpr double kCardCanvasMinWidth = 1;

// The stored canvas size of a canvas content with its defaults and minimums;
// never fails.
QSizeF resolveCardCanvasContentSize(const DocCardContent& content, std::optional<double> fallbackWidth = std::nullopt);
// {"canvasSize": {"width", "height"}} for a size, clamped like the reader.
QString encodeCardCanvasContentSize(const QSizeF& size);
