#pragma once

// Small fixtures shared by the toolkit tests: a processor to own parameters
// (JUCE only lets attached parameters run gestures), a recorder of what the
// host would see, a hand-driven clock and synthetic mouse and wheel events.

#include "toolkit/ui/Clock.h"
#include "toolkit/ui/ParameterOnlyProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quarzel::test
{
class TestProcessor : public quarzel::ui::ParameterOnlyProcessor
{
public:
    TestProcessor() : ParameterOnlyProcessor ("Test") {}

    template <typename ParameterType, typename... Args>
    ParameterType& add (Args&&... args)
    {
        auto parameter = std::make_unique<ParameterType> (std::forward<Args> (args)...);
        auto& ref = *parameter;
        addParameter (parameter.release());
        return ref;
    }
};

/** A clock the test moves by hand. */
struct FakeClock
{
    juce::uint32 nowMs = 100000;

    ui::MillisecondClock function()
    {
        return [this] { return nowMs; };
    }
};

/** Everything a host would see of one parameter: gesture begins and ends and
    value changes, in order, stamped with the fake time. */
class GestureRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    enum class Kind
    {
        begin,
        value,
        end
    };

    struct Event
    {
        Kind kind;
        float normalisedValue;
        juce::uint32 timeMs;
    };

    GestureRecorder (juce::AudioProcessorParameter& p, FakeClock* c = nullptr)
        : parameter (p), clock (c)
    {
        parameter.addListener (this);
    }

    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ({ Kind::value, newValue, stamp() });
        if (onValue != nullptr)
            onValue (newValue);
    }

    void parameterGestureChanged (int, bool starting) override
    {
        events.push_back ({ starting ? Kind::begin : Kind::end, 0.0f, stamp() });
        if (starting && onBegin != nullptr)
            onBegin();
        if (! starting && onEnd != nullptr)
            onEnd();
    }

    int count (Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    /** "B V V E" style summary of the events, for readable assertions. */
    std::string summary() const
    {
        std::string s;
        for (const auto& e : events)
        {
            if (! s.empty())
                s += ' ';
            s += e.kind == Kind::begin ? "B" : (e.kind == Kind::end ? "E" : "V");
        }
        return s;
    }

    void clear() { events.clear(); }

    std::vector<Event> events;
    std::function<void (float)> onValue;
    std::function<void()> onBegin, onEnd;

private:
    juce::uint32 stamp() const { return clock != nullptr ? clock->nowMs : 0; }

    juce::AudioProcessorParameter& parameter;
    FakeClock* clock;
};

inline juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::ModifierKeys mods, juce::Time time = juce::Time::getCurrentTime(),
                                        int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, time, position, time, clicks,
                             false);
}

inline juce::ModifierKeys leftButton (int extraFlags = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extraFlags);
}

inline juce::MouseWheelDetails wheelDetails (float deltaX, float deltaY, bool smooth, bool reversed = false)
{
    juce::MouseWheelDetails d;
    d.deltaX = deltaX;
    d.deltaY = deltaY;
    d.isReversed = reversed;
    d.isSmooth = smooth;
    d.isInertial = false;
    return d;
}

/** Sets an environment variable for one test and puts the old value back. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value)
        : name (variableName)
    {
        if (const char* old = std::getenv (name))
        {
            hadOld = true;
            oldValue = old;
        }

        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (hadOld)
            setenv (name, oldValue.c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    bool hadOld = false;
    std::string oldValue;
};
} // namespace quarzel::test
