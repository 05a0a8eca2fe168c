/*
 * Picks a rendering engine for a component's native window from two environment variables.
 * applyRendererPolicy reads them through nativeRendererWanted, asks the peer for its engine names
 * and lets chooseRenderingEngine map those to an index. It makes that engine current only when a
 * name matched.
 */
#include "toolkit/RendererPolicy.h"

#include <cstdlib>

namespace quarzel
{
namespace detail
{
    int rendererEnvironmentValue (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::atoi (value) : 0;
    }

    bool nativeRendererWanted()
    {
        // The force-software variable wins, so setting both to 1 gives false.
        return rendererEnvironmentValue ("QUARZEL_ENABLE_NATIVE_RENDERER") != 0
               && rendererEnvironmentValue ("QUARZEL_FORCE_SOFTWARE_RENDERER") == 0;
    }

    int chooseRenderingEngine (const juce::StringArray& engines, bool nativeWanted)
    {
        // Names are matched case-sensitively, and an absent name yields -1, which leaves the
        // current engine.
        if (! nativeWanted)
            return engines.indexOf ("Software Renderer", false);

        // Direct2D is preferred. Where it is not listed, the CoreGraphics engine is tried, and -1
        // results if neither is found.
        const auto direct2D = engines.indexOf ("Direct2D", false);
        return direct2D >= 0 ? direct2D : engines.indexOf ("CoreGraphics Renderer", false);
    }
} // namespace detail

RendererPolicyResult applyRendererPolicy (juce::Component& component)
{
    RendererPolicyResult result;
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return result;

    result.hadPeer = true;
    result.nativeWanted = detail::nativeRendererWanted();

    const auto engines = peer->getAvailableRenderingEngines();
    const auto index = detail::chooseRenderingEngine (engines, result.nativeWanted);

    if (index >= 0)
    {
        peer->setCurrentRenderingEngine (index);
        result.engineIndex = index;
        result.engineName = engines[index];
    }

    return result;
}
} // namespace quarzel
