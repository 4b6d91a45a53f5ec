#pragma once

#include <QtGlobal>

class QWidget;

// A widget that, shown in a window, makes the window compose through
// OpenGL, in a module of its own that the program loads only for a window
// that will show the web engine.
namespace composition_primer_module {

// The module's file, beside the program.
inline constexpr char fileName[] = "libvorazo_composition_primer.so";
// What the program looks up in it: a MakePrimer.
inline constexpr char makerSymbol[] = "vorazoMakeCompositionPrimer";
using MakePrimer = QWidget* (*)(QWidget* parent);

}  // namespace composition_primer_module

// An OpenGL widget of no size in the parent, under its siblings and
// transparent for the mouse.
extern "C" Q_DECL_EXPORT QWidget* vorazoMakeCompositionPrimer(QWidget* parent);
