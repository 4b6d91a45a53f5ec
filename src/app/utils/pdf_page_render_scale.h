#pragma once

// The scale of a page image: the smallest pixel tier (512, 768, 1024, 1536,
// 2048, 2450 on the longest side) that covers the device pixels the page
// needs, never above the viewer's estimate nor 2450 pixels. Unusable sizes
// or estimates keep the estimate.
double resolvePdfPageRenderScale(double devicePixelScale, double estimatedScale, double width, double height);
