#pragma once

class QWidget;

// Paints the widget as a card of the tool-setting surface colour with a
// thin border of the tool-setting border colour, as panels and the colour
// picker look.
void paintToolSettingCard(QWidget& widget, double cornerRadius);
