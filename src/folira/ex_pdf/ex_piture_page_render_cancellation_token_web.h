#pragma once

#include "folira/ex_pdf/extension_page.h"

// Picture pages are drawn by the viewer itself.
class ExPiturePageRenderCancellationTokenWeb final : public RememberingCancellationToken {};
