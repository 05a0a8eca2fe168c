#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sorvane::plugin
{
/** A mono audio stream from the audio thread to the editor's analyser: a
    single-producer, single-consumer FIFO of 16384 floats (16383 usable).

    The producer (the audio thread) writes as many of a block's samples as fit
    and drops the rest; it never waits and never overwrites unread samples.
    The consumer reads through a Reader, which can only read: nothing handed to
    the editor can write into the audio thread's stream. */
class DisplayTap
{
public:
    static constexpr int capacity = 16384;

    /** The consumer's side. Cheap to copy; valid while its tap lives. Only one
        thread may read a tap. */
    class Reader
    {
    public:
        /** Copies up to maxSamples, oldest first; returns how many. */
        int read (float* dest, int maxSamples) noexcept { return tap->read (dest, maxSamples); }
        int getNumReady() const noexcept { return tap->fifo.getNumReady(); }

    private:
        friend class DisplayTap;
        explicit Reader (DisplayTap& source) noexcept : tap (&source) {}
        DisplayTap* tap;
    };

    DisplayTap();

    /** Producer: appends what fits of numSamples samples. */
    void write (const float* samples, int numSamples) noexcept;

    /** Producer: appends what fits of numSamples zeros (digital silence). */
    void writeSilence (int numSamples) noexcept;

    Reader reader() noexcept { return Reader (*this); }

private:
    int read (float* dest, int maxSamples) noexcept;

    juce::AbstractFifo fifo { capacity };
    std::vector<float> buffer;

    JUCE_DECLARE_NON_COPYABLE (DisplayTap)
};

} // namespace sorvane::plugin
