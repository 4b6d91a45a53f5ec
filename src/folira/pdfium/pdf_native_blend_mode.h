#pragma once

// `normal` writes no blend mode at all; `multiply` writes "Multiply".
enum class PdfNativeBlendMode { normal, multiply };
