#pragma once

#include "controllers/tape_controller.h"
#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"

#include <QCoroTask>
#include <QStringList>

#include <vector>

// The store writes that add and delete commands share, each followed by
// the repaint of the changed scope when it changed anything. The stores are
// looked up at every call; without one nothing changes.
namespace canvas_content_steps {

QStringList strokeIdsOf(const DrawPathList& strokes);

QCoro::Task<bool> addStrokesAsync(QString filePathName, DrawPathList strokes);
// The strokes removed.
QCoro::Task<DrawPathList> deleteStrokesAsync(QString filePathName, QStringList ids);
// The scope is the first tape's.
QCoro::Task<bool> addTapesAsync(std::vector<Tape> tapes);
// The tapes removed; the scope is the first key's.
QCoro::Task<std::vector<Tape>> deleteTapesAsync(std::vector<TapeKey> keys);
// Copies of the glyphs go to the store.
QCoro::Task<bool> addGlyphsAsync(QString filePathName, std::vector<BeautifiedHandwritingGlyph> glyphs);
// The glyphs removed.
QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> deleteGlyphsAsync(QString filePathName, QStringList ids);

}  // namespace canvas_content_steps
