#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "folira/drawpath/fountain_distance_sampler.h"
#include "folira/drawpath/fountain_stroke_response.h"
#include "controllers/ruler_controller.h"
#include "models/text_or_picture_ex.h"
#include "utils/laser_pointer_paint_helper.h"
#include "utils/straight_line_helper.h"
#include "utils/stroke_prediction_session.h"

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What a stroke keeps of its tool's setting when it starts: later edits of
// the setting do not change the stroke in progress.
struct CanvasStrokeStyle {
  QRgb color = 0xFF000000;
  double strokeWidth = 0.5;
  qint64 opacity = 255;
  double traceCalmness = 0.4;
  EBrushType brushType = EBrushType::pen;
};

// The gesture in progress on one canvas: the live stroke, the erase
// preview, the tape being laid and the laser traces.
struct _InfiniteCanvasInteractionState {
  // Live stroke, in absolute canvas millimetres.
  std::optional<CanvasStrokeStyle> liveStrokeSetting;
  std::optional<FountainStrokeResponse> fountainResponse;
  std::unique_ptr<FountainDistanceSampler> fountainSampler;
  std::optional<QPointF> lastSampleOffset;
  std::optional<double> lastSampleTravel;
  std::shared_ptr<StrokePointList> livePoints = StrokePointList::make();
  // The preview session; a commit clears only its own.
  std::optional<QString> liveStrokeId;
  qint64 liveStrokeRevision = 0;
  StrokePredictionSession predictionSession;
  // The pen rested long enough for its predicted tail to go.
  bool predictionIdle = false;
  // The ruler edge the stroke follows, or the one beside its first sample.
  RulerRegion rulerStartRegion = RulerRegion::outside;
  std::optional<RulerRegion> rulerRegion;
  // Hold to straighten, canvas millimetres.
  bool straightLineActive = false;
  bool straightLineRejected = false;
  std::optional<QPointF> straightLineStart;
  std::optional<QPointF> straightLineEnd;
  std::optional<QPointF> straightLineHoldPoint;
  std::optional<StraightLineSnapAxis> straightLineSnapAxis;

  // Erasing: stored strokes and tapes the gesture takes away and the pieces
  // it leaves; whole mode collects ids only.
  QSet<QString> erasedPathIds;
  DrawPathList eraseReplacedPaths;
  // Their ids: frames query hundreds of strokes while an erase that
  // replaced hundreds is stored.
  QSet<QString> eraseReplacedPathIds;
  DrawPathList erasePreviewPaths;
  // The bounds of each piece, in the same order: every query of a move
  // reads them.
  std::vector<QRectF> erasePreviewBounds;
  std::vector<Tape> eraseReplacedTapes;
  std::vector<Tape> erasePreviewTapes;
  std::vector<QPointF> eraseTrail;
  // Glyphs go whole; the candidates are taken once per gesture.
  QSet<QString> erasedGlyphIds;
  std::optional<std::vector<BeautifiedHandwritingGlyph>> eraseGlyphCandidates;
  // Bounds of every stroke the gesture changed, canvas millimetres.
  std::vector<QRectF> eraseChangedRects;
  std::optional<QPointF> _eraserPoint;
  // The erase gesture: an older commit clears only its own.
  quint64 eraseSession = 0;

  // Tape being laid, canvas millimetres.
  std::optional<QPointF> _tapeStart;
  std::optional<QPointF> _tapeCurrent;

  // Laser traces in global coordinates.
  std::shared_ptr<const std::vector<LaserPointerTrace>> laserTraces =
      std::make_shared<const std::vector<LaserPointerTrace>>();
  std::optional<LaserPointerTrace> _currentLaserTrace;
  std::optional<qint64> _laserFadeStartTime;

  // The lasso being drawn, canvas millimetres.
  std::vector<QPointF> lassoPoints;
  // What is selected, and working copies of it: while an element is
  // selected its copy is painted instead of the stored element, and only
  // the copies change until the selection is saved.
  QSet<QString> tempSelectedPathIds;
  QSet<QString> tempSelectedObjectIds;
  QSet<QString> tempSelectedTapeIds;
  QSet<QString> tempSelectedGlyphIds;
  DrawPathList _tempSelectedPaths;
  TextOrPictureExList tempSelectedObjects;
  std::vector<Tape> tempSelectedTapes;
  std::vector<BeautifiedHandwritingGlyph> tempSelectedGlyphs;
  // The frame before rotation, canvas millimetres, and its rotation about
  // its centre.
  std::optional<QRectF> _selectionBounds;
  double _selectionRotation = 0;

  bool hasSelectedElements() const {
    return !_tempSelectedPaths.empty() || !tempSelectedObjects.empty() || !tempSelectedTapes.empty() ||
           !tempSelectedGlyphs.empty();
  }

  bool hasEraseTargets() const {
    return !erasedPathIds.isEmpty() || !erasedGlyphIds.isEmpty() || !eraseReplacedPaths.empty() ||
           !erasePreviewPaths.empty() || !eraseReplacedTapes.empty() || !erasePreviewTapes.empty();
  }
};
