// Test entry point shared by every suite that touches JUCE.
//
// A JUCE assertion is logged (JUCE_LOG_ASSERTIONS) rather than ignored in
// release builds; the logger below turns each one into a test failure, so an
// assertion inside JUCE or our code cannot pass unnoticed.

#include <gtest/gtest.h>

#if SORVANE_TEST_WITH_GUI
 #include <juce_events/juce_events.h>
#else
 #include <juce_core/juce_core.h>
#endif

namespace
{
class FailOnAssertionLogger final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        else
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
    }
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

#if SORVANE_TEST_WITH_GUI
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
#endif
    FailOnAssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
