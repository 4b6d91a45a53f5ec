/*
 * Converts rich text between one entry per cluster, one entry per run of equal style, and JSON.
 * The JSON functions neither merge nor cut, so a caller that wants runs in storage uses
 * eachToCombine before toJsonText, and one that edits loaded text cuts it with combineToEach.
 */
#include "folira/canvas_text_editor/styled_character_runs.h"

#include <QTextBoundaryFinder>

StyledCharacterList StyledCharacterRuns::eachToCombine(const StyledCharacterList& characters) {
  StyledCharacterList runs;
  for (const auto& character : characters) {
    // Only neighbours are compared: the styles A, A, B, A give three runs, as joining the last to
    // the first would reorder the text.
    if (!runs.empty() && runs.back().style == character.style) {
      runs.back().char_ += character.char_;
    } else {
      runs.push_back(character.copyWith());
    }
  }
  return runs;
}

StyledCharacterList StyledCharacterRuns::combineToEach(const StyledCharacterList& characters) {
  StyledCharacterList clusters;
  for (const auto& character : characters) {
    // Each entry is cut by itself, so no cluster spans two entries and each has exactly one style.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, character.char_);
    qsizetype start = 0;
    // toNextBoundary gives -1 at the end, and at once for an empty text.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
      clusters.emplace_back(character.char_.mid(start, end - start), character.style);
      start = end;
    }
  }
  return clusters;
}

QString StyledCharacterRuns::toJsonText(const StyledCharacterList& characters) {
  tk::Json list = tk::Json::array();
  for (const auto& character : characters) list.push_back(character.toMap());
  return tk::json::dump(list);
}

StyledCharacterList StyledCharacterRuns::fromJson(const tk::Json& list) {
  if (!list.is_array()) throw tk::JsonError("rich text is not a JSON array: " + list.dump());
  StyledCharacterList characters;
  characters.reserve(list.size());
  for (const auto& item : list) {
    // One bad entry fails the whole list: the exception discards the characters read so far.
    if (!item.is_object()) throw tk::JsonError("rich text entry is not an object: " + item.dump());
    characters.push_back(StyledCharacter::fromMap(item));
  }
  return characters;
}

StyledCharacterList StyledCharacterRuns::fromJsonText(const QString& text) { return fromJson(tk::json::parse(text)); }
