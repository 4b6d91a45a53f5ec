#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class SettingsLabel;

// A row of a settings card that is one tap target: the title, the subtitle
// under it when there is one, an optional value and a chevron at the right.
// Narrow rows (windows under 560 pixels) use smaller text and spacing.
class SettingsTile : public QWidget {
 public:
  SettingsTile(const QString& title, const QString& subtitle, bool narrow, std::function<void()> onTap,
               QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // A text before the chevron, in the muted colour.
  void setValue(const QString& value);
  // Another icon than the chevron at the row's end (none: no icon), in the
  // given colour.
  void setTrailingGlyph(std::optional<char32_t> glyph, QColor (*colour)(const QWidget&));
  // A control in place of the row's end icon.
  void setTrailingWidget(QWidget* control);
  // A picture before the texts.
  void setLeading(QWidget* picture);
  QString title() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* _row;
  SettingsLabel* _title;
  SettingsLabel* _subtitle;
  SettingsLabel* _value;
  SettingsLabel* _trailing;
  std::function<void()> _onTap;
  bool _pressed = false;
};
