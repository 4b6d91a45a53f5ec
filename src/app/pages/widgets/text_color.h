#pragma once

class QColor;
class QWidget;

// Colours a widget's text through its palette rather than a style sheet:
// a style sheet puts the widget under the style-sheet style, whose polish is
// what makes long lists of rows slow to build.
void setTextColor(QWidget& widget, const QColor& color);
