#pragma once

// The look of a tape, stored by index: three paper textures, a plain colour
// and white stripes.
enum class ETextureStyle { type1, type2, type3, solid, striped };
