#pragma once

// The kind of a link, stored by index; the application makes only
// inDocument links.
enum class HyperLinkType { inDocument, inText };
inline constexpr int kHyperLinkTypeCount = 2;
