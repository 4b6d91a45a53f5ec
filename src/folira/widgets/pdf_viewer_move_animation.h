#pragma once

#include <QObject>
#include <QTransform>
#include <QVariantAnimation>

// One animated move of the view matrix: translation and zoom follow the
// ease-in-out curve from one matrix to another. It ends once, either at the
// target or when stopped by a newer move.
class PdfViewerMoveAnimation : public QObject {
  Q_OBJECT

 public:
  PdfViewerMoveAnimation(const QTransform& from, const QTransform& to, int durationMs);

  void start();
  // Ends the move where it is; a move that already ended stays ended.
  void stop();
  bool hasEnded() const { return _ended; }
  const QTransform& target() const { return _to; }

 Q_SIGNALS:
  void ticked(const QTransform& matrix);
  void ended();

 private:
  void end();

  QTransform _from;
  QTransform _to;
  QVariantAnimation _animation;
  bool _ended = false;
};
