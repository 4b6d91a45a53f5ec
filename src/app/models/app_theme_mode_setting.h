#pragma once

// The theme the user chose; stored by name ("light", "dark").
enum class AppThemeModeSetting { light, dark };
