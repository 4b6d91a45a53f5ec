#pragma once

#include <QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "database/models/study_tag_definition.h"
#include "pages/home/home_dialog.h"

class QLabel;
class QLineEdit;
class StudyController;

// A new tag: a name and one of the library's five palette colours, any of
// which can be replaced through the colour picker.
class CreateTagDialog : public HomeDialog {
 public:
  static constexpr int maxNameLength = 60;
  using PickColor = std::function<QCoro::Task<std::optional<QRgb>>(QRgb)>;

  CreateTagDialog(std::shared_ptr<StudyController> library, PickColor pickColor);

  // The created tag, or the library's tag of the same name; none when
  // cancelled.
  static QCoro::Task<std::optional<StudyTagDefinition>> createAsync(std::shared_ptr<StudyController> library,
                                                                    PickColor pickColor);

  QRgb chosenColor() const { return _palette[size_t(_chosen)]; }
  const std::array<QRgb, 5>& palette() const { return _palette; }
  QLineEdit* nameField() const { return _name; }
  QString counterText() const;
  // A tap on a palette colour.
  QCoro::Task<void> tapColorAsync(int index);
  QCoro::Task<void> confirmAsync();

 private:
  void _refresh();

  std::shared_ptr<StudyController> _library;
  PickColor _pickColor;
  std::array<QRgb, 5> _palette;
  int _chosen = 2;
  std::shared_ptr<std::optional<StudyTagDefinition>> _result;
  QWidget* _preview;
  std::array<QWidget*, 5> _swatches{};
  QLabel* _counter;
  QLineEdit* _name;
};
