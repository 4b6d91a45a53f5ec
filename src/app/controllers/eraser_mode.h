#pragma once

// partial erases the touched parts of strokes, whole erases whole strokes.
enum class EraserMode { partial, whole };
