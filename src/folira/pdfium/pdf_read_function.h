#pragma once

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <span>

// Reads `size` bytes at `position` into `buffer` on the UI loop and answers
// how many it wrote, or -1 on failure.
using PdfReadFunction =
    std::function<QCoro::Task<int64_t>(std::span<uint8_t> buffer, int64_t position, int64_t size)>;
