#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quarzel::ui
{
/** A source of juce::Time::getMillisecondCounter values. Controls that close
    gestures after a quiet time read the time through one of these, so tests
    can move time on without waiting. */
using MillisecondClock = std::function<juce::uint32()>;

inline MillisecondClock systemMillisecondClock()
{
    return [] { return juce::Time::getMillisecondCounter(); };
}
} // namespace quarzel::ui
