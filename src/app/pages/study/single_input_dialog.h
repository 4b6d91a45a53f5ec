#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLineEdit;

// A one-line text dialog with "取消" and a filled "保存". Only a text that
// is not blank after trimming closes it; a blank one leaves it open.
class SingleInputDialog : public QDialog {
 public:
  SingleInputDialog(QWidget* parent, const QString& title, const QString& hint, const QString& initialText);

  // The trimmed text, or none when the dialog closed without one; the
  // dialog deletes itself.
  static QCoro::Task<std::optional<QString>> askAsync(SingleInputDialog* dialog);

  void submit();
  std::optional<QString> text() const { return _text; }
  QLineEdit* field() const { return _field; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLineEdit* _field;
  std::optional<QString> _text;
};
