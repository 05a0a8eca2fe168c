#include "DetectorChain.h"

#include "engine/PartialSums.h"
#include "engine/PowerSums.h"
#include "engine/Ride.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace sorvane::engine
{
namespace
{
    inline float smoothStep (float v) noexcept
    {
        v = std::clamp (v, 0.0f, 1.0f);
        return v * v * (3.0f - 2.0f * v);
    }

    // Levels in single precision: a dB figure needs no more. Far under the
    // floor (10 dB and more) the logarithm is not needed to know the answer:
    // the levels of a silence fall there within a fraction of a second, and
    // the slow trackers spend half a minute on their way down.
    inline float powerDb (double power) noexcept
    {
        return power > 1e-13 ? std::max (-120.0f, 10.0f * std::log10 ((float) power)) : -120.0f;
    }

    inline float amplitudeDb (double amplitude) noexcept
    {
        return amplitude > 3e-7 ? std::max (-120.0f, 20.0f * std::log10 ((float) amplitude)) : -120.0f;
    }

    inline int roundHalfAway (double x) noexcept { return (int) std::lround (x); }

    struct Biquad
    {
        double b0, b1, b2, a1, a2;

        double magnitudeSquared (double omega) const noexcept
        {
            const std::complex<double> z1 = std::polar (1.0, -omega);
            const std::complex<double> z2 = z1 * z1;
            const double num = std::norm (b0 + b1 * z1 + b2 * z2);
            const double den = std::norm (1.0 + a1 * z1 + a2 * z2);
            return num / std::max (den, 1e-30);
        }
    };

    // The two K-weighting sections of ITU-R BS.1770, bilinear-transformed at fs.
    Biquad kWeightingShelf (double fs) noexcept
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (juce::MathConstants<double>::pi * f0 / fs);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        return { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }

    Biquad kWeightingHighPass (double fs) noexcept
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (juce::MathConstants<double>::pi * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
} // namespace

BandBins computeBandBins (float bandLoHz, float bandHiHz, double binHz) noexcept
{
    BandBins bins;
    bins.lo = std::clamp (roundHalfAway (bandLoHz / binHz), 1, 127);
    const int hiRounded = roundHalfAway (bandHiHz / binHz);
    bins.hi = hiRounded > bins.lo ? std::min (hiRounded, 128) : bins.lo + 1;
    return bins;
}

double bandFlatness (const float* power, int first, int last, int minEmptyRunBins, bool wide) noexcept
{
    int n = std::max (0, last - first + 1);
    double arith = n > 0 ? sumRange (power, first, last) : 0.0;

    // A recording's content can stop inside the band (a 22.05 kHz source holds
    // nothing above 11 kHz). The bins above that edge carry only the window's
    // leakage and the noise floor; in the geometric mean they would make any ess
    // read as tonal. They are left out: a run at the top of the band, wide
    // enough not to be a dip in the content and far below the band's level, and
    // below it the leakage skirt of the content's edge.
    if (n > 0)
    {
        const double meanPower = arith / n;
        int top = last;
        while (top >= first && power[top] < meanPower * emptyBinPowerRatio)
            --top;
        if (last - top >= std::max (1, minEmptyRunBins))
        {
            while (top >= first && power[top] < meanPower * leakageSkirtPowerRatio)
                --top;
            arith -= sumRange (power, top + 1, last);
            last = top;
            n = last - first + 1;
        }
    }

    // The sum of the logarithms: one log per frame (see sumOfLogs).
    const double logSum = sumOfLogs (power, first, last, wide);

    const double count = std::max (1, n);
    const double geometric = std::exp ((float) (logSum / count));
    return arith / count > 1e-20 ? geometric / (arith / count) : 0.0;
}

DetectorChain::DetectorChain()
{
    stft.setAnalysisOnly (true);
    stft.setFrameCallback ([this] (float* spectrum) { analyseFrame (spectrum); });
    prepare (48000.0, false);
}

void DetectorChain::prepare (double newSampleRate, bool captureFrames)
{
    sampleRate = newSampleRate;
    binHz = sampleRate / Stft::fftSize;
    hopSeconds = Stft::hopSize / sampleRate;

    bin150 = std::max (1, roundHalfAway (150.0 / binHz));
    bin2800 = roundHalfAway (2800.0 / binHz);
    bin2000 = roundHalfAway (2000.0 / binHz);
    bin1500 = roundHalfAway (1500.0 / binHz);
    bin3000 = roundHalfAway (3000.0 / binHz);
    bin9000 = std::min (128, roundHalfAway (9000.0 / binHz));
    minEmptyRunBins = std::max (emptyRunMinBins, (int) std::ceil (emptyRunMinHz / binHz));
    bandBins = computeBandBins (4500.0f, 10000.0f, binHz);

    auto coefficient = [this] (double tauSeconds) { return (float) std::exp (-hopSeconds / tauSeconds); };
    cConfidenceFall = coefficient (0.030);
    cProgramFall = coefficient (0.400);
    cDepthFall = coefficient (0.035);
    cBandRise = coefficient (0.003);
    cBandFall = coefficient (0.005);
    cBody = coefficient (0.0035);
    cLoudness = coefficient (0.250);
    cTilt = coefficient (0.800);

    const auto shelf = kWeightingShelf (sampleRate);
    const auto highPass = kWeightingHighPass (sampleRate);
    for (int k = 0; k < numBins; ++k)
    {
        const double omega = 2.0 * juce::MathConstants<double>::pi * std::max (k * binHz, 1.0) / sampleRate;
        kWeight[(size_t) k] = (float) (shelf.magnitudeSquared (omega) * highPass.magnitudeSquared (omega));
        binFrequencyHz[(size_t) k] = (float) (k * binHz);
        kWeightWide[(size_t) k] = kWeight[(size_t) k];
        binFrequencyWide[(size_t) k] = binFrequencyHz[(size_t) k];
    }

    capture = captureFrames;
    if (capture)
    {
        captured.clear();
        if (captured.capacity() < (size_t) captureReserveFrames)
            captured.reserve ((size_t) captureReserveFrames);
    }

    bandFloor.prepare (hopSeconds);
    stft.prepare();
    stft.setFloorEnergy (floorFrameEnergy);
    resetState();
}

void DetectorChain::resetState() noexcept
{
    power.fill (0.0f);
    powerIsZero = true;
    bandEnvelope = bodyEnvelope = centroidSmoothed = flatnessSmoothed = 0.0;
    programDb = -120.0f;
    confidence = 0.0f;
    depthDb = 0.0f;
    loudnessPower = lowPower = highPower = 1e-12;
    onsetRing.fill (-120.0f);
    onsetIndex = 0;
    frameCounter = 0;
    lastAnalysed = DetectorFrame {};
    thresholdPending = false;
    tracker.reset();
    bandFloor.reset();
    bandFloorVerdict = {};
    restedFloorDb = -120.0f;
    lowestSinceEssDb = -120.0f;
    bandRoseSinceEss = true;
}

void DetectorChain::completeThreshold (DetectorFrame& frame, const ThresholdInputs& in) noexcept
{
    frame.loudnessDb = powerDb (in.loudnessPower);
    // Both above the -120 dB floor: one logarithm of the ratio.
    frame.tiltDb = (in.lowPower > 1e-12 && in.highPower > 1e-12) ? 10.0f * std::log10 ((float) (in.lowPower / in.highPower))
                                                                 : powerDb (in.lowPower) - powerDb (in.highPower);

    // Threshold: fixed, or riding the program loudness with a tilt correction.
    float base = in.absThresholdDb;
    if (! in.absoluteThreshold)
    {
        const float t = frame.tiltDb - 6.0f;
        const float tiltTerm = t < -14.0f ? 12.6f : -0.9f * std::min (t, 14.0f);
        base = frame.loudnessDb - 20.0f + in.refCalDb + tiltTerm;
    }
    frame.thresholdDb = base + in.thresholdOffsetDb;
    frame.overDb = frame.bandEnvDb - frame.thresholdDb;
}

const DetectorFrame& DetectorChain::lastFrame() const noexcept
{
    if (thresholdPending)
    {
        completeThreshold (lastAnalysed, pendingThreshold);
        thresholdPending = false;
    }
    return lastAnalysed;
}

void DetectorChain::processBlock (const float* samples, int numSamples) noexcept
{
    stft.process (samples, nullptr, numSamples);
}

void DetectorChain::processSilence (int numSamples) noexcept
{
    static constexpr float zeros[Stft::hopSize] {};
    if (stft.isResting())
    {
        stft.rest (numSamples);
        return;
    }
    for (int done = 0; done < numSamples; done += Stft::hopSize)
        stft.process (zeros, nullptr, std::min (Stft::hopSize, numSamples - done));
}

FrameBinRanges DetectorChain::frameRanges() const noexcept
{
    return { bandBins.lo, bandBins.hi, bin150, bin2800, bin150, bin1500, bin3000, bin9000, bin2000 };
}

void DetectorChain::analyseFrame (float* spectrum) noexcept
{
    const auto& s = detectorSettings;
    const int lo = bandBins.lo, hi = bandBins.hi;

    DetectorFrame frame;
    frame.time = (double) frameCounter * hopSeconds;

    // A frame of digital silence has no power anywhere: every sum below is 0,
    // the centroid and the flatness are 0, and none of it needs computing.
    // A frame under the detector's floor is heard as that silence.
    const bool silent = stft.frameIsUnderFloor();
    FrameSums sums;
    if (silent && ! powerIsZero)
        power.fill (0.0f);
    else if (! silent)
        measureFrame (spectrum, power.data(), frameRanges(), binFrequencyWide.data(), kWeightWide.data(), sums, wideKernels);
    powerIsZero = silent;

    const float* p = power.data();
    const double bandSum = sums.band;
    const double bodySum = sums.body;

    // Spectral shape above 2 kHz: centroid over everything, flatness over the band.
    double centroid = 0.0, flatness = 0.0;
    const double kw = sums.loudness;
    if (bin2000 <= 128 && ! silent)
    {
        const double total = sums.bright;
        const double centroidNum = sums.brightWeighted;
        centroid = total > 1e-12 ? centroidNum / total : 0.0;
        flatness = bandFlatness (p, std::max (lo, bin2000), std::min (hi, 128), minEmptyRunBins, wideKernels);
    }

    frame.bandLevelDb = powerDb (bandSum);

    frame.onsetDb = frame.bandLevelDb - onsetRing[(size_t) onsetIndex];
    onsetRing[(size_t) onsetIndex] = frame.bandLevelDb;
    onsetIndex = (onsetIndex + 1) % 4;

    // 10^(level / 20) of a power level is the square root of the power.
    const double bandX = frame.bandLevelDb > -100.0f ? std::sqrt (bandSum) : 0.0;
    const double cBand = bandX > bandEnvelope ? cBandRise : cBandFall;
    bandEnvelope = cBand * bandEnvelope + (1.0 - cBand) * bandX;

    const double bodyX = bodySum > 1e-10 ? std::sqrt (bodySum) : 0.0; // body level above -100 dB
    bodyEnvelope = cBody * bodyEnvelope + (1.0 - cBody) * bodyX;
    centroidSmoothed = cBody * centroidSmoothed + (1.0 - cBody) * centroid;
    flatnessSmoothed = cBody * flatnessSmoothed + (1.0 - cBody) * flatness;

    frame.bandEnvDb = amplitudeDb (bandEnvelope);

    // A band that does not stand clear of its own noise floor is hiss, not an
    // ess (see BandFloor): no ess starts or goes on there and nothing is cut.
    // The evidence and the confidence stay what the band's shape says (LEARN
    // and the meters read them as before). Clear of the floor nothing changes.
    // (Kept in a local first: read back from the member, the verdict's
    // just-stored fields stall the load for every frame.)
    auto noiseFloor = bandFloor.process (bandSum, frame.bandEnvDb, frame.onsetDb);
    // Under the detector's own floor (the frame's band and its envelope both
    // at -100 dB or less, 24-bit dither's level) the envelope reads nothing:
    // a noise there never stands clear of a floor it cannot see, so it is
    // held to be resting on one. No ess starts, goes on or is cut there.
    if (frame.bandLevelDb <= -100.0f && frame.bandEnvDb <= -100.0f)
    {
        noiseFloor.clear = false;
        noiseFloor.resting = true;
    }
    bandFloorVerdict = noiseFloor;
    // The noise under the band: the floor the band last rested on, or the
    // floor now where that is lower (a noise that stops is forgotten).
    restedFloorDb = noiseFloor.resting ? noiseFloor.floorDb : std::min (restedFloorDb, noiseFloor.floorDb);
    frame.bodyEnvDb = amplitudeDb (bodyEnvelope);
    frame.centroidHz = (float) centroidSmoothed;
    frame.flatness = (float) flatnessSmoothed;

    if (frame.bodyEnvDb > programDb)
        programDb = frame.bodyEnvDb;
    else
        programDb = cProgramFall * programDb + (1.0f - cProgramFall) * frame.bodyEnvDb;
    frame.programDb = programDb;

    // Loudness (K-weighted, 250 ms) and spectral tilt (800 ms).
    const double low = sums.low, high = sums.high;
    loudnessPower = cLoudness * loudnessPower + (1.0 - cLoudness) * kw;
    lowPower = cTilt * lowPower + (1.0 - cTilt) * low;
    highPower = cTilt * highPower + (1.0 - cTilt) * high;

    // Evidence: band against body, noisy, bright, and not far below the programme.
    const float strength = smoothStep ((frame.bandEnvDb - frame.bodyEnvDb + 8.0f) / 10.0f);
    const float noisiness = smoothStep ((frame.flatness - 0.1f) / 0.18f);
    const float brightness = smoothStep ((frame.centroidHz - 3000.0f) / 1800.0f);
    const float shape = strength * noisiness * brightness;

    // A frame of silence without any ess shape, after the confidence has
    // fallen to nothing, needs no threshold: nothing it feeds (the presence,
    // the depth) can be other than zero. Its threshold levels are worked out
    // when the frame is read (lastFrame); the slow trackers keep their
    // logarithms for half a minute of silence.
    const bool thresholdUnneeded = silent && shape == 0.0f && confidence == 0.0f && ! capture;
    pendingThreshold = { loudnessPower, lowPower, highPower, s.absoluteThreshold, s.absThresholdDb, s.refCalDb,
                         s.thresholdOffsetDb };
    thresholdPending = thresholdUnneeded;
    if (! thresholdUnneeded)
        completeThreshold (frame, pendingThreshold);

    const float exponent = s.sensitivity < 0.0f ? 1.7f : 1.7f - 1.1f * std::min (s.sensitivity, 100.0f) / 100.0f;
    // No shape, no evidence (0 to a positive power is 0): silence, the cheap way.
    if (shape > 0.0f)
        frame.evidence = std::pow (shape, exponent) * smoothStep ((frame.bandEnvDb - frame.loudnessDb + 55.0f) / 10.0f);
    else
        frame.evidence = 0.0f;

    if (frame.evidence > confidence)
        confidence = frame.evidence;
    else
        confidence = cConfidenceFall * confidence + (1.0f - cConfidenceFall) * frame.evidence;
    frame.confidence = confidence;

    // Depth: distance above the voice less the target, capped by Range, faded in
    // over the first 6 dB above threshold, scaled by confidence and small Amounts.
    const float targetDb = (100.0f - s.amountPct) * 0.06f + s.targetBiasDb;
    // (No confidence, no depth: the factors are all finite and none negative.)
    const float rawDepth = thresholdUnneeded ? 0.0f
                                             : std::clamp (frame.bandEnvDb - frame.programDb - targetDb, 0.0f, std::max (0.0f, s.rangeDb))
                                                   * confidence * smoothStep (frame.overDb / 6.0f) * std::min (1.0f, 0.04f * s.amountPct)
                                                   * (noiseFloor.resting ? 0.0f : 1.0f);
    const float safeRaw = std::max (0.0f, rawDepth);
    if (safeRaw > depthDb)
        depthDb = safeRaw;
    else
        depthDb = safeRaw * (1.0f - cDepthFall) + depthDb * cDepthFall;
    frame.depthDb = depthDb;

    // Where an ess may start (whether one does is the tracker's to decide):
    // - the band stands clear of its floor (see BandFloor);
    // - it stands noiseClearanceDb clear of the noise it last rested on, by
    //   its envelope and by this frame's own level: a quiet sound with a hiss
    //   under it takes on the hiss's shape, flat and bright, and is no ess;
    // - while the floor is still digital silence's (a noise that has just
    //   begun is not yet known as one), it is a new sound: since the last ess
    //   the band has risen 6 dB above the lowest it fell to, or it rises more
    //   than 6 dB now, or it follows the last ess closely enough to join it.
    // Where the ride cuts, an ess may always start: what is cut is shown.
    const float commandedDb = commandedDepthDb (frame, rideFloorDb);
    const bool clearOfNoise = std::min (frame.bandEnvDb, frame.bandLevelDb) - restedFloorDb >= noiseClearanceDb;
    const bool newSound = noiseFloor.floorDb > -100.0f || bandRoseSinceEss || frame.onsetDb > 6.0f
                          || tracker.joinsPending (frame.time);
    const bool mayStart = noiseFloor.clear && ((clearOfNoise && newSound) || commandedDb >= 0.5f);
    tracker.processFrame (frame, hopSeconds, commandedDb, mayStart, noiseFloor.resting);
    if (tracker.inEvent())
    {
        lowestSinceEssDb = frame.bandEnvDb;
        bandRoseSinceEss = false;
    }
    else if (! bandRoseSinceEss)
    {
        lowestSinceEssDb = std::min (lowestSinceEssDb, frame.bandEnvDb);
        bandRoseSinceEss = frame.bandEnvDb >= lowestSinceEssDb + 6.0f;
    }

    lastAnalysed = frame;
    if (capture)
        captured.push_back (frame);
    ++frameCounter;
}

} // namespace sorvane::engine
