// The zero-latency Split path's crossover alone: nanoseconds per stereo frame
// while cutting (band branch running) and while resting (all-pass chain only).

#include "engine/LinkwitzRiley.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void crossover (benchmark::State& state, float g)
{
    using namespace sorvane::engine;
    // Two coefficient sets, with cutoffs of 4500 Hz and 10000 Hz at 48 kHz, are handed to every
    // process call.
    LinkwitzRileyCoefficients lo, hi;
    lo.setCutoff (4500.0f, 48000.0);
    hi.setCutoff (10000.0f, 48000.0);
    StereoCrossover split;
    split.prepare (48000.0);
    std::vector<float> left (48), right (48);
    uint32_t seed = 1;
    for (size_t i = 0; i < left.size(); ++i)
    {
        // A fixed-seed linear congruential generator: the top 24 bits over 2^24, minus 0.5, give
        // samples in [-0.5, 0.5), and the right channel is the left negated.
        seed = seed * 1664525u + 1013904223u;
        left[i] = (float) (seed >> 8) / 16777216.0f - 0.5f;
        right[i] = -left[i];
    }
    for (auto _ : state)
    {
        // Works in place on the same 48 frames, so each iteration runs on the previous one's
        // output.
        split.process (left.data(), right.data(), 48, lo, hi, g, nullptr, nullptr);
        benchmark::DoNotOptimize (left.data());
    }
    // kIsRate divides frames by elapsed time and kInvert turns that into seconds per frame.
    state.counters["perFrame"] = benchmark::Counter ((double) state.iterations() * 48, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void CrossoverCutting (benchmark::State& s) { crossover (s, 0.5f); }
static void CrossoverResting (benchmark::State& s) { crossover (s, 1.0f); }
BENCHMARK (CrossoverCutting);
BENCHMARK (CrossoverResting);
