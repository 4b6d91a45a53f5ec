#pragma once

#include <QWidget>

#include <memory>

class SettingsController;

// The about panel: the version, the legal documents, support, the website,
// the support address with a copy action, the filing number and the
// company footer. Rebuilt from scratch every time it is shown.
class AboutContent : public QWidget {
 public:
  AboutContent(bool compact, bool narrow, std::shared_ptr<SettingsController> controller, QWidget* parent = nullptr);

  // "v" and the package's version; "v1.0.0" when it has none.
  static QString versionText(const QString& packageVersion);
};
