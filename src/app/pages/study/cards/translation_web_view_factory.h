#pragma once

#include <functional>

class QWidget;

// Makes the web view of the card panel's translation tab. Only a program
// that carries a web engine installs one; without it, or without a working
// engine, the tab shows that translation is unavailable.
namespace translation_web_view_factory {

using Factory = std::function<QWidget*(QWidget* parent)>;

void install(Factory factory);
// Empty when none was installed.
const Factory& installed();

}  // namespace translation_web_view_factory
