#pragma once

// line: a trail of all pointer positions; dot: only the latest position.
enum class LaserPointerMode { line, dot };
