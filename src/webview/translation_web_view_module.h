#pragma once

#include <QtGlobal>

class QString;
class QWidget;

// The web engine's part of the translation tab, a module of its own: the
// program loads it when the tab is first shown, so that the engine's
// libraries are neither loaded nor relocated at start-up.
namespace translation_web_view_module {

// The module's file, beside the program.
inline constexpr char fileName[] = "libvorazo_webview.so";
// What the program looks up in it: a MakeWebView.
inline constexpr char makerSymbol[] = "vorazoMakeTranslationWebView";
using MakeWebView = QWidget* (*)(QWidget* parent, const QString& userDataFolder);

}  // namespace translation_web_view_module

// The translation tab's web view, its cookies and caches in the folder.
extern "C" Q_DECL_EXPORT QWidget* vorazoMakeTranslationWebView(QWidget* parent, const QString& userDataFolder);
