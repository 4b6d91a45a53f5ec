/*
 * Keeps the portal's last stated preference and falls back to the palette while there is none. The
 * constructor subscribes to changes and sends one asynchronous read; both answers meet in
 * takePortalValue(), which alone updates _portalDark and emits changed().
 */
#include "runner/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that does not answer at once is not waited for: the palette
// holds meanwhile.
constexpr int kPortalTimeoutMs = 2000;

// Peels off D-Bus variants until a plain value is left, so a number wrapped once or twice reads
// the same.
QVariant unwrapped(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Subscribing before the read means that a change made in between is not missed. Without a
  // session bus the palette decides.
  bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  readFromPortal(QStringLiteral("ReadOne"));
}

bool DesktopColorScheme::prefersDark() const {
  return _portalDark.value_or(paletteIsDark(QGuiApplication::palette()));
}

std::optional<bool> DesktopColorScheme::darkFromPortalValue(const QVariant& value) {
  const QVariant scheme = unwrapped(value);
  // Only an unsigned 32-bit number is accepted; other types count as no preference.
  if (scheme.metaType() != QMetaType::fromType<uint>()) return std::nullopt;
  switch (scheme.toUInt()) {
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;
  }
}

bool DesktopColorScheme::paletteIsDark(const QPalette& palette) {
  // White text (255) on a black window (0) is dark; equal lightness counts as light.
  return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness();
}

void DesktopColorScheme::readFromPortal(const QString& method) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  call << kNamespace << kKey;
  // The watcher is a child of this object, so destroying the object also drops a pending answer.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kPortalTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    const QDBusPendingReply<QVariant> reply = *finished;
    // Portals before ReadOne know only Read.
    if (reply.isError()) {
      // Only a failed ReadOne leads to Read, so there is at most one retry; any other error leaves
      // the current preference as it is.
      if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod) {
        readFromPortal(QStringLiteral("Read"));
      }
      return;
    }
    takePortalValue(reply.value());
  });
}

void DesktopColorScheme::onSettingChanged(const QString& settingsNamespace, const QString& key,
                                          const QDBusVariant& value) {
  // The signal reports every setting of the portal, so others are filtered out here.
  if (settingsNamespace == kNamespace && key == kKey) takePortalValue(value.variant());
}

void DesktopColorScheme::takePortalValue(const QVariant& value) {
  const std::optional<bool> dark = darkFromPortalValue(value);
  // Compares the optionals themselves: going from dark to no preference is a change and hands the
  // choice back to the palette, while a first answer without preference emits nothing.
  if (dark == _portalDark) return;
  _portalDark = dark;
  Q_EMIT changed();
}
