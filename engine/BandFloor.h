#pragma once

#include <array>

namespace sorvane::engine
{
/** The detection band's noise floor, and what it says about a frame.

    The floor is the lowest level the band has held over the last 0.5 to 0.6 s
    (minimum statistics over six sub-windows of 0.1 s), taken on the band's
    power smoothed over 20 ms so that the frame-to-frame scatter of a noise
    does not drag the minimum far below its mean. An ess lasts a syllable and
    rises out of quieter sound, so the floor before and under it stays low; a
    steady hiss (a preamp, tape, a field recorder) is its own floor within
    0.6 s, and when the voice pauses the floor drops to the hiss at once.

    A band within 6 dB of its floor is that noise, never an ess:
    - no ess starts there, unless the band is rising out of it (by more than
      6 dB within four hops: an onset, which a noise holding its level makes
      too seldom to matter);
    - once it has rested on the floor for 40 ms (longer than the tail of an
      ess that fades into a recording's own quiet), no ess goes on there (an
      ess that ran into a steady noise ends) and nothing is cut, so a noise
      floor is never turned down.
    How ess-like the band sounds (the evidence and the confidence) is left as
    it is.
    Clear of the floor none of this changes anything.

    Levels are the detector's dB (10 log10 of the frame's band power), floored
    at -120; the floor starts there, as if silence came before the first frame.
    prepare allocates nothing; everything else is noexcept. */
class BandFloor
{
public:
    static constexpr int numSubWindows = 6;
    static constexpr double subWindowSeconds = 0.1;
    static constexpr double smoothingSeconds = 0.020;
    static constexpr float noiseWithinDb = 6.0f; // this close to the floor: the noise itself
    static constexpr double restSeconds = 0.040; // on the floor this long: a steady noise

    struct Verdict
    {
        float floorDb = -120.0f;
        bool clear = true;    // the band stands or rises more than noiseWithinDb above its floor: an ess may start
        bool resting = false; // it has sat on its floor for restSeconds: no ess, no cut
    };

    void prepare (double hopSeconds);
    void reset() noexcept;

    /** One frame: its band power (the sum of |X_k|^2 over the band), the
        band's envelope in dB and its rise over the last four hops in dB. */
    Verdict process (double bandPower, float bandEnvDb, float onsetDb) noexcept;

private:
    double coefficient = 0.0;
    double hop = 0.001;
    int hopsPerSubWindow = 100;

    double smoothedPower = 0.0;
    std::array<float, numSubWindows - 1> pastMinimaDb {}; // the complete sub-windows, newest last
    float runningMinDb = -120.0f;                         // the sub-window in progress
    int hopsInSubWindow = 0;
    double onFloorSeconds = 0.0;
};

} // namespace sorvane::engine
