#pragma once

#include <QImage>

// Lets go of an image on an ink worker: freeing a page-sized image hands
// its pages back to the system, which would cost the UI thread a good part
// of a frame. Small images, and images whose pixels are shared still, are
// let go of at once.
void releaseOnInkWorker(QImage image);
