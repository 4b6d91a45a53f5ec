#pragma once

#include <array>

// The views of the workspace, in their left-to-right order.
enum class ViewType { document, mindMap, cards };

inline constexpr std::array<ViewType, 3> allViewTypes{ViewType::document, ViewType::mindMap, ViewType::cards};
