#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "folira/drawpath/insertion_ordered_map.h"
#include "utils/pdf_ex_paragraph.h"

#include <QString>

#include <memory>

// The laid-out paragraphs of text boxes, shared by every surface that paints
// them; least recently used first. A box is laid out again only when its
// characters, version, width or colour mode change. It may hold more than
// the limit during one paint and is cut back right after it.
class PdfExTextCache {
 public:
  static constexpr std::size_t maxParagraphs = 256;

  static PdfExTextCache& instance();

  std::shared_ptr<const PdfExParagraph> getParagraph(const QString& id, bool invertCanvasColors,
                                                     const StyledCharacterList& characters, qint64 version,
                                                     double width);

  // id@version@width@invert=flag, followed by a digest of the characters:
  // stores that restart their versions on a reload still get a new key for
  // changed text.
  static QString keyOf(const QString& id, bool invertCanvasColors, const StyledCharacterList& characters,
                       qint64 version, double width);

  std::size_t size() const { return _paragraphs.size(); }
  // Runs the pending trim now.
  void trimToLimit();

 private:
  void _scheduleTrim();

  InsertionOrderedMap<QString, std::shared_ptr<const PdfExParagraph>> _paragraphs;
  bool _trimScheduled = false;
};
