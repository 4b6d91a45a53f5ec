#pragma once

#include "pages/study/add_page_request.h"

#include <QCoroTask>
#include <QDialog>
#include <QImage>

#include <functional>
#include <map>
#include <optional>

class QPainter;
class QPushButton;
class QToolButton;

// Asks where new pages go and what they are: a copy of the current page's
// template, a blank page, pages of another PDF or a picture ("拍照" is
// shown but cannot be chosen here). Any other way of closing answers none.
class AddPageDialog : public QDialog {
 public:
  static constexpr int maxWidth = 310;

  AddPageDialog(QWidget* parent, const QImage& templateImage);

  // The answer, or none; the dialog deletes itself.
  static QCoro::Task<std::optional<AddPageRequest>> askAsync(AddPageDialog* dialog);

  AddPagePosition position() const { return _position; }
  void setPosition(AddPagePosition position);
  void choose(AddPageRequest request);
  std::optional<AddPageRequest> answer() const { return _answer; }

 private:
  QWidget* _positionBar();
  QWidget* _tile(const QString& objectName, const QString& label, const QImage& image, bool current);
  // A row without an action shows disabled.
  using ActionIcon = void (*)(QPainter& painter);
  QWidget* _actionRow(const QString& objectName, ActionIcon icon, const QString& label,
                      std::function<void()> action);
  void _refreshPositionBar();

  AddPagePosition _position = AddPagePosition::after;
  std::optional<AddPageRequest> _answer;
  std::map<AddPagePosition, QPushButton*> _segments;
};
