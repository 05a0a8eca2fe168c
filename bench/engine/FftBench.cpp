// The STFT's 256-point real transform on its own: nanoseconds per forward and
// per inverse transform for each kernel this machine runs.

#include "engine/CpuFeatures.h"
#include "engine/RealFft.h"

#include <benchmark/benchmark.h>

namespace
{
using sorvane::engine::RealFft;

// Writes the same pseudo-random frame every time (seed 1, samples in [-0.5, 0.5)), so every kernel
// transforms identical input.
void fillFrame (RealFft& fft)
{
    uint32_t seed = 1;
    for (int n = 0; n < RealFft::size; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        fft.time()[n] = (float) (seed >> 8) / 16777216.0f - 0.5f;
    }
}

// Marks the run skipped when the wide kernel is asked for on a processor without AVX2; callers
// return before constructing a RealFft with it.
bool runs (benchmark::State& state, RealFft::Kernel kernel)
{
    if (kernel == RealFft::Kernel::wide && ! sorvane::engine::cpuHasAvx2())
    {
        state.SkipWithError ("this processor has no AVX2");
        return false;
    }
    return true;
}

void forward (benchmark::State& state, RealFft::Kernel kernel)
{
    if (! runs (state, kernel))
        return;
    RealFft fft (kernel);
    fillFrame (fft);
    for (auto _ : state)
    {
        fft.forward();
        benchmark::DoNotOptimize (fft.spectrum());
        // DoNotOptimize and ClobberMemory keep the transform's output from being treated as dead,
        // so the call is not elided.
        benchmark::ClobberMemory();
    }
}

void inverse (benchmark::State& state, RealFft::Kernel kernel)
{
    if (! runs (state, kernel))
        return;
    RealFft fft (kernel);
    fillFrame (fft);
    // One forward transform first, so the inverse starts from the spectrum of the filled frame.
    fft.forward();
    for (auto _ : state)
    {
        fft.inverseUnscaled();
        benchmark::DoNotOptimize (fft.time());
        benchmark::ClobberMemory();
    }
}
} // namespace

// One registration per kernel; the wide ones report an error instead of timings on machines
// without AVX2.
BENCHMARK_CAPTURE (forward, portable, RealFft::Kernel::portable);
BENCHMARK_CAPTURE (forward, vector, RealFft::Kernel::vector);
BENCHMARK_CAPTURE (forward, wide, RealFft::Kernel::wide);
BENCHMARK_CAPTURE (inverse, portable, RealFft::Kernel::portable);
BENCHMARK_CAPTURE (inverse, vector, RealFft::Kernel::vector);
BENCHMARK_CAPTURE (inverse, wide, RealFft::Kernel::wide);

BENCHMARK_MAIN();
