/*
 * Carries mono samples from one producer thread to one reader through a juce::AbstractFifo that
 * indexes a fixed float buffer. write and writeSilence take only what the free space allows and
 * drop the rest, and read drains up to the requested count. Each splits its region into the two
 * runs the fifo returns when it wraps past the buffer's end, and publishes with finishedWrite or
 * finishedRead only after copying.
 */
#include "plugin/DisplayTap.h"

#include <algorithm>

namespace sorvane::plugin
{
DisplayTap::DisplayTap()
    : buffer ((size_t) capacity, 0.0f)
{
}

void DisplayTap::write (const float* samples, int numSamples) noexcept
{
    // When the reader falls behind, the tail of the block is dropped rather than overwriting
    // unread samples.
    const int n = std::min (fifo.getFreeSpace(), numSamples);
    if (n <= 0)
        return;
    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);
    // size2 is nonzero only when the region wraps to the buffer's start.
    std::copy (samples, samples + size1, buffer.data() + start1);
    std::copy (samples + size1, samples + size1 + size2, buffer.data() + start2);
    fifo.finishedWrite (size1 + size2);
}

void DisplayTap::writeSilence (int numSamples) noexcept
{
    const int n = std::min (fifo.getFreeSpace(), numSamples);
    if (n <= 0)
        return;
    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);
    std::fill (buffer.data() + start1, buffer.data() + start1 + size1, 0.0f);
    std::fill (buffer.data() + start2, buffer.data() + start2 + size2, 0.0f);
    fifo.finishedWrite (size1 + size2);
}

int DisplayTap::read (float* dest, int maxSamples) noexcept
{
    int start1, size1, start2, size2;
    // A negative request reads nothing, and the fifo limits the count to what is ready, so the
    // return may be below maxSamples.
    fifo.prepareToRead (std::max (0, maxSamples), start1, size1, start2, size2);
    std::copy (buffer.data() + start1, buffer.data() + start1 + size1, dest);
    std::copy (buffer.data() + start2, buffer.data() + start2 + size2, dest + size1);
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

} // namespace sorvane::plugin
