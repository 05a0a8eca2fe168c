#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarzel
{
/** What applyRendererPolicy found and did. */
struct RendererPolicyResult
{
    bool hadPeer = false;      // false: nothing was done; the owner tries again later
    bool nativeWanted = false; // the environment asked for the native renderer
    int engineIndex = -1;      // the engine made current, or -1 when left as it was
    juce::String engineName;   // its name, empty when left as it was
};

/** Chooses the rendering engine of the component's native window: the
    software renderer, unless the environment asks for the platform's native
    one ("QUARZEL_ENABLE_NATIVE_RENDERER" not 0) and does not insist on
    software ("QUARZEL_FORCE_SOFTWARE_RENDERER" not 0). The variables are read
    on every call. A component without a peer is left untouched. */
RendererPolicyResult applyRendererPolicy (juce::Component& component);

namespace detail
{
    /** An environment variable read the way atoi reads it: leading digits
        count, anything else (and a missing variable) reads as 0. */
    int rendererEnvironmentValue (const char* name);

    /** Whether the environment asks for the native renderer. */
    bool nativeRendererWanted();

    /** The engine index to make current among `engines`, or -1 to leave the
        current one. */
    int chooseRenderingEngine (const juce::StringArray& engines, bool nativeWanted);
} // namespace detail
} // namespace quarzel
