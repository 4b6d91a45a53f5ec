#pragma once

// The coordinate space of a positioned record: a PDF page (points) or a free
// canvas (millimetres).
enum class EPositionType { pdfPage, canvas };
