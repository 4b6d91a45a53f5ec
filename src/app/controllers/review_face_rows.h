#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "database/models/review_card_side.h"
#include "toolkit/rx/signal.h"

// The marks of review card faces, kept per face as read: the rows of one
// kind (strokes or text and picture objects) under "<card id>::<side>".
// Read only; a face read again replaces its entry.
template <typename Row>
class ReviewFaceRows : public std::enable_shared_from_this<ReviewFaceRows<Row>> {
 public:
  using Reader = std::function<QCoro::Task<std::vector<Row>>(QString, ReviewCardSide)>;

  explicit ReviewFaceRows(Reader reader) : _reader(std::move(reader)) {}
  virtual ~ReviewFaceRows() = default;

  // Tells that a face's rows changed.
  tk::Signal<QString> faceChanged;

  static QString buildFaceKey(const QString& reviewCardId, ReviewCardSide side) {
    return reviewCardId.trimmed() + QStringLiteral("::") +
           (side == ReviewCardSide::question ? QStringLiteral("question") : QStringLiteral("answer"));
  }

  // A blank id clears the face; a failed read is passed on.
  QCoro::Task<void> loadFaceAsync(QString reviewCardId, ReviewCardSide side) {
    const auto self = this->shared_from_this();
    if (reviewCardId.trimmed().isEmpty()) co_return clearFace(reviewCardId, side);
    auto rows = co_await _reader(reviewCardId.trimmed(), side);
    const QString key = buildFaceKey(reviewCardId, side);
    _rows.insert(key, std::move(rows));
    faceChanged.notify(key);
  }
  void clearFace(const QString& reviewCardId, ReviewCardSide side) {
    const QString key = buildFaceKey(reviewCardId, side);
    _rows.remove(key);
    faceChanged.notify(key);
  }
  std::vector<Row> rowsOf(const QString& reviewCardId, ReviewCardSide side) const {
    return _rows.value(buildFaceKey(reviewCardId, side));
  }

 private:
  Reader _reader;
  QHash<QString, std::vector<Row>> _rows;
};
