#pragma once

// How an extract is marked on its page; stored by index.
enum class EExtractDisplayStyle { borderFill, fill, border };
inline constexpr int kEExtractDisplayStyleCount = 3;
