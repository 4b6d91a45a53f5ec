#pragma once

#include <QString>

// The kind of an extension page, stored by index: a picture, a blank page, or
// a page of the document's own PDF shown again.
enum class ExPageType { picture, empty, pdf };

inline constexpr int exPageTypeCount = 3;

// "ExPageType.picture".
QString toString(ExPageType type);
