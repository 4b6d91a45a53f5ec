#pragma once

#include "folira/ex_pdf/extension_page.h"

// Blank pages are drawn by the viewer itself.
class ExEmptyPageRenderCancellationToken final : public RememberingCancellationToken {};
