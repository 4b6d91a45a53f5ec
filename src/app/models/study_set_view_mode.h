#pragma once

// How the home list shows study sets; not stored.
enum class StudySetViewMode { card, list };
