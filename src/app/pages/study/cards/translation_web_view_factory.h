#pragma once

#include <functional>

class QString;
class QWidget;

// Makes the web view of the card panel's translation tab. Only a program
// that carries a web engine installs one; without it, or without a working
// engine, the tab shows that translation is unavailable.
namespace translation_web_view_factory {

// The web engine keeps its cookies and caches in the folder start-up chose.
// Null when the engine could not be loaded.
using Factory = std::function<QWidget*(QWidget* parent, const QString& userDataFolder)>;

void install(Factory factory);
// Empty when none was installed.
const Factory& installed();

}  // namespace translation_web_view_factory
