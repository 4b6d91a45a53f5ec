#pragma once

// Who writes: in stylus mode only pens, in finger mode every pointer.
enum class DrawMode { stylus, finger };
