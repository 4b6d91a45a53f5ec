#pragma once

#include <QObject>
#include <QTransform>

#include <functional>

// Holds the view matrix. Every value stored passes through the normaliser
// (the viewer's safe range); listeners hear of a change only when the
// stored matrix differs from the previous one.
class PdfViewerTransformationController : public QObject {
  Q_OBJECT

 public:
  using Normalizer = std::function<QTransform(const QTransform&)>;

  explicit PdfViewerTransformationController(Normalizer normalizer, QObject* parent = nullptr);

  const QTransform& value() const { return _value; }
  void setValue(const QTransform& matrix);

 Q_SIGNALS:
  void changed();

 private:
  Normalizer _normalizer;
  QTransform _value;
};
