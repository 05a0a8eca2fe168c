/*
 * Tests the renderer policy in four parts: reading environment variables as atoi would, deciding
 * from two variables whether a native renderer is wanted, choosing an engine index from a list of
 * names, and leaving a component with no peer alone. Each case sets its variables through
 * ScopedEnvironment, which puts the old value back when the case's loop body ends, so no case sees
 * another's settings.
 */
#include "toolkit/RendererPolicy.h"

#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

using quarzel::test::ScopedEnvironment;

namespace
{
constexpr const char* enableVariable = "QUARZEL_ENABLE_NATIVE_RENDERER";
constexpr const char* forceVariable = "QUARZEL_FORCE_SOFTWARE_RENDERER";
} // namespace

TEST (RendererPolicy, EnvironmentReadLikeAtoi)
{
    struct Case
    {
        const char* value;
        int expected;
    };

    // Unset and empty both read 0, "yes" reads 0 because it has no leading digits, "2abc" stops at
    // the first non-digit and gives 2, and " 3" skips the leading space and gives 3.
    const Case cases[] = { { nullptr, 0 }, { "", 0 }, { "1", 1 }, { "0", 0 }, { "yes", 0 }, { "2abc", 2 }, { " 3", 3 }, { "-1", -1 } };

    for (const auto& c : cases)
    {
        ScopedEnvironment variable (enableVariable, c.value);
        EXPECT_EQ (quarzel::detail::rendererEnvironmentValue (enableVariable), c.expected)
            << (c.value != nullptr ? c.value : "(unset)");
    }
}

TEST (RendererPolicy, EnvironmentDecidesWhetherNativeIsWanted)
{
    struct Case
    {
        const char* enable;
        const char* force;
        bool expected;
    };

    // Native is wanted only when the enable variable reads nonzero and the force variable does
    // not; "no" reads 0 and so does not force software, and "yes" reads 0 and so does not enable
    // native.
    const Case cases[] = {
        { nullptr, nullptr, false },
        { "1", nullptr, true },
        { "1", "1", false },
        { "yes", nullptr, false },
        { "1", "no", true },
        { nullptr, "1", false },
    };

    for (const auto& c : cases)
    {
        ScopedEnvironment enable (enableVariable, c.enable);
        ScopedEnvironment force (forceVariable, c.force);
        EXPECT_EQ (quarzel::detail::nativeRendererWanted(), c.expected);
    }
}

TEST (RendererPolicy, EngineChoiceFromFakeEngineLists)
{
    const juce::StringArray mac { "Software Renderer", "CoreGraphics Renderer" };
    const juce::StringArray windows { "Software Renderer", "Direct2D" };
    const juce::StringArray both { "CoreGraphics Renderer", "Software Renderer", "Direct2D" };
    const juce::StringArray softwareOnly { "Software Renderer" };
    const juce::StringArray nativeOnly { "CoreGraphics Renderer" };
    const juce::StringArray oddCase { "software renderer", "direct2d" };

    using quarzel::detail::chooseRenderingEngine;

    // The result is an index into the list, or -1 to change nothing; without native, mac gives 0
    // and both gives 1, the Software Renderer's own position.
    EXPECT_EQ (chooseRenderingEngine (mac, false), 0);
    EXPECT_EQ (chooseRenderingEngine (mac, true), 1);
    EXPECT_EQ (chooseRenderingEngine (windows, true), 1);
    EXPECT_EQ (chooseRenderingEngine (both, true), 2) << "Direct2D before CoreGraphics";
    EXPECT_EQ (chooseRenderingEngine (both, false), 1);
    // Engines are chosen only from lists with more than one entry, a case-mismatched list finds
    // nothing, and an empty list gives -1.
    EXPECT_EQ (chooseRenderingEngine (softwareOnly, true), -1) << "a single engine is kept";
    EXPECT_EQ (chooseRenderingEngine (nativeOnly, false), -1);
    EXPECT_EQ (chooseRenderingEngine (oddCase, false), -1) << "names compare exactly";
    EXPECT_EQ (chooseRenderingEngine (oddCase, true), -1);
    EXPECT_EQ (chooseRenderingEngine ({}, false), -1);
}

TEST (RendererPolicy, AComponentWithoutAPeerIsLeftAlone)
{
    // A bare Component has no peer, so even with native enabled no engine is looked up or named.
    ScopedEnvironment enable (enableVariable, "1");
    juce::Component component;
    const auto result = quarzel::applyRendererPolicy (component);
    EXPECT_FALSE (result.hadPeer);
    EXPECT_EQ (result.engineIndex, -1);
    EXPECT_TRUE (result.engineName.isEmpty());
}
