#pragma once

class QWidget;

// Puts the web engine behind the card panel's translation tab.
namespace translation_web_view {

// Before the application object is made: the engine's views share their
// OpenGL contexts.
void prepareApplication();
// When the engine and the web view's module are installed, the translation
// tab gets its web view, from the module loaded on its first showing. The
// window that will show it composes through OpenGL from its first showing:
// switching a shown window over would make it anew, as another window.
void install(QWidget& window);

}  // namespace translation_web_view
