#pragma once

// How urgently a render (or another read-only job) is wanted: pages on
// screen before pages the view may reach next, and both before what is
// read ahead in the background.
enum class PdfRenderPriority { visible = 0, nearby = 1, background = 2 };
