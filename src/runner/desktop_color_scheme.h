#pragma once

#include <QObject>
#include <QPalette>
#include <QDBusVariant>
#include <QVariant>

#include <optional>

// Whether the desktop prefers dark windows: the desktop portal's
// "color-scheme" setting when the portal answers with a preference,
// otherwise the application palette (a light text on a darker window is
// dark). The portal is asked without blocking; `changed` follows its answer
// and its later changes.
class DesktopColorScheme : public QObject {
  Q_OBJECT

 public:
  explicit DesktopColorScheme(QObject* parent = nullptr);

  bool prefersDark() const;

  // The portal's answer to `ReadOne` (a number) or to the older `Read` (the
  // number wrapped once more): true for "prefer dark", false for "prefer
  // light", nothing for "no preference" or anything unreadable.
  static std::optional<bool> darkFromPortalValue(const QVariant& value);
  static bool paletteIsDark(const QPalette& palette);

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void onSettingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

 private:
  void readFromPortal(const QString& method);
  void takePortalValue(const QVariant& value);

  std::optional<bool> _portalDark;
};
