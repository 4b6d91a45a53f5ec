#pragma once

// How urgently a render is wanted: pages on screen before pages the view
// may reach next.
enum class PdfRenderPriority { visible = 0, nearby = 1 };
