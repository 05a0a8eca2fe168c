#pragma once

namespace sorvane::engine
{
/** The engine's levels are dB of the un-normalised power of a 192-sample
    windowed frame, on which a full-scale in-band sine reads about +38 dB: a
    level is shown in dBFS of in-band level as the engine's level minus this
    (the absolute threshold, the RIDE line). */
inline constexpr float levelAboveDbfsDb = 38.0f;
} // namespace sorvane::engine
