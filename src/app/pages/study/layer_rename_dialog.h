#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

// Asks for a layer's new name; a name of blanks is refused in place.
class LayerRenameDialog : public QDialog {
 public:
  LayerRenameDialog(QWidget* parent, const QString& name);

  // The trimmed name, or none after "取消"; the dialog deletes itself.
  static QCoro::Task<std::optional<QString>> askAsync(LayerRenameDialog* dialog);

  void submit();
  std::optional<QString> name() const { return _name; }

 private:
  QLineEdit* _field;
  QLabel* _error;
  std::optional<QString> _name;
};
