#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// A labelled text input with its error line: it validates only when asked,
// and the error stays under the field until the next validation.
class FormField : public QWidget {
  Q_OBJECT
 public:
  // Nothing when valid, else the text shown under the field.
  using Validator = std::function<std::optional<QString>(const QString&)>;

  FormField(QString label, Validator validator, QWidget* parent = nullptr);

  QLineEdit& input() const { return *_input; }
  QString trimmedText() const { return _input->text().trimmed(); }
  // A fixed text inside the field before the input, such as "+86  ".
  void setPrefix(const QString& prefix);
  void setTrailing(QWidget* trailing);
  // A trailing eye that shows and hides the text.
  void makeSecret();

  bool validate();
  QString errorText() const;

 private:
  Validator _validator;
  QWidget* _frame;
  QLineEdit* _input;
  QLabel* _error;
};
