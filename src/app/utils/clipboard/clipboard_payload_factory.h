#pragma once

#include "folira/canvas_text_editor/styled_character.h"
#include "utils/clipboard/clipboard_selection_payload.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Payloads of copied selections, and the characters of pasted text.
//
// A selection payload holds unchanged copies of the selected records; each
// offset is its item's centre minus the anchor. The centre of a stroke is
// its offset plus the middle of its points' bounding box (the offset alone
// without points), of a tape the midpoint of its ends, of an object or a
// glyph its offset.
class ClipboardPayloadFactory {
 public:
  // A point in a page's own coordinates (PDF points) and the page number,
  // to the page viewer's document coordinates.
  using PageToDocument = std::function<QPointF(QPointF point, qint64 pageNumber)>;
  using PictureBytes = std::vector<std::optional<QByteArray>>;

  // A selection on PDF pages; anchor and offsets in document coordinates.
  // Raises std::invalid_argument unless there is one picture entry per
  // object.
  static std::shared_ptr<const ClipboardSelectionPayload> buildSelectionPayload(
      QPointF anchor, const PictureBytes& pictureBytes, const std::vector<TextOrPictureInfo>& objects,
      const DrawPathList& strokes, const std::vector<BeautifiedHandwritingGlyph>& glyphs,
      const PageToDocument& defaultToDocument, const std::vector<Tape>& tapes);
  // A selection on a canvas; anchor and offsets in canvas millimetres.
  static std::shared_ptr<const ClipboardSelectionPayload> buildCanvasSelectionPayload(
      QPointF anchor, const PictureBytes& pictureBytes, const std::vector<TextOrPictureInfo>& objects,
      const DrawPathList& strokes, const std::vector<BeautifiedHandwritingGlyph>& glyphs,
      const std::vector<Tape>& tapes);

  // One character per grapheme cluster of the pasted text, each in the
  // style, so that an emoji or a letter with its combining mark stays whole.
  static StyledCharacterList buildCharsFromPlainText(const QString& text, const TextStyle& style);
  // A stroke's centre in its own space: its offset plus the middle of its
  // points' bounding box.
  static QPointF centreOf(const DrawPath& stroke);

 private:
  // An item's centre in its own space and its page, to the space of the copy.
  using ToCopySpace = std::function<QPointF(QPointF centre, qint64 pageNumber)>;

  static std::shared_ptr<const ClipboardSelectionPayload> buildPayload(
      QPointF anchor, const PictureBytes& pictureBytes, const std::vector<TextOrPictureInfo>& objects,
      const DrawPathList& strokes, const std::vector<BeautifiedHandwritingGlyph>& glyphs,
      const std::vector<Tape>& tapes, const ToCopySpace& toCopySpace);
};
