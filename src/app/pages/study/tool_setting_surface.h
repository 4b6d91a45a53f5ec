#pragma once

class QWidget;

// Paints the widget as a floating surface of the tool-setting colour with a
// thin border of the tool-setting border colour, as panels and the colour
// picker look.
void paintToolSettingSurface(QWidget& widget, double cornerRadius);
