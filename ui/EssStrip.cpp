/*
 * Draws the ess timeline under the analyser. frameUpdate polls the meters' clock, the telemetry
 * header and the live confidence and depth, caches them, and repaints only when one of them moved
 * past its threshold. paint works only from those cached values: it copies a cached background,
 * re-reads the newest ring entries for the cached epoch and count to draw the bars, adds the live
 * bar, and copies the caption plate last. Each paint rebuilds the hit list, and mouseDown searches
 * that list to report a clicked event.
 */
#include "ui/EssStrip.h"

#include "params/Parameters.h"
#include "toolkit/Palette.h"
#include "toolkit/ui/HostModifiers.h"
#include "toolkit/ui/PixelImage.h"
#include "ui/Theme.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    // Maps an alpha in 0..1 to a colour byte and clamps anything outside that range; for example c
    // = 0.5 gives 0.5 × 0.28 + 0.08 = 0.22, and 255 × 0.22 = 56.1 rounds to 56.
    juce::uint8 alphaByte (float alpha) noexcept
    {
        if (alpha <= 0.0f)
            return 0;
        if (alpha >= 1.0f)
            return 255;
        return (juce::uint8) juce::roundToInt (255.0f * alpha);
    }

    // Leaves 6 pixels free above and below the bars, so the baseline sits at 6 + span. A 60-pixel
    // strip has a 48-pixel span with its baseline at 54, and a strip under 12 pixels has a span of
    // 0 instead of a negative one.
    float spanOf (float height) noexcept { return juce::jmax (0.0f, height - 12.0f); }

    EssStrip::Source sourceOf (sorvane::plugin::SorvaneAudioProcessor& processor)
    {
        // Looks up the "range" parameter; the assert only fires in debug builds, and the reference
        // below dereferences the result either way.
        auto* range = processor.parameterState().getParameter (params::ids::range);
        jassert (range != nullptr);
        return { processor.getEventTelemetry(), processor.getMeters(), *range };
    }
} // namespace

EssStrip::EssStrip (sorvane::plugin::SorvaneAudioProcessor& processor)
    : EssStrip (sourceOf (processor))
{
}

// Source holds references, so the processor and its parameter must outlive the strip.
EssStrip::EssStrip (Source s)
    : source (s)
{
    // A paint never allocates: the hit list holds at most the 64 events of the ring.
    hits.reserve ((size_t) engine::EventTelemetry::numSlots);
}

EssStrip::~EssStrip() = default;

float EssStrip::rangeDb() const
{
    // The real dB value of "range", floored at 1 so the bar ratios never divide by zero or by a
    // negative number.
    return juce::jmax (1.0f, source.range.convertFrom0to1 (source.range.getValue()));
}

bool EssStrip::frameUpdate()
{
    bool changed = false;

    // Small clock movements are ignored: the bars move 90 pixels per second.
    const double t = source.meters.elapsedSeconds.load (std::memory_order_relaxed);
    // 5 ms is 0.45 pixels at 90 pixels per second.
    if (std::abs (t - nowSeconds) > 0.005)
    {
        nowSeconds = t;
        changed = true;
    }

    engine::EventTelemetry::Header header;
    // If the header cannot be read, the cached epoch and count stay as they are. A new epoch or a
    // higher count means bars appear or vanish.
    if (source.telemetry.readHeader (header) && (header.epoch != epoch || header.count != count))
    {
        epoch = header.epoch;
        count = header.count;
        changed = true;
    }

    const float confidence = source.meters.confidence.load (std::memory_order_relaxed);
    const float depth = source.meters.commandedDb.load (std::memory_order_relaxed);
    // Below 0.02 of confidence or 0.1 dB of depth, the live bar would barely move, so those
    // changes alone do not repaint.
    if (std::abs (confidence - liveConfidence) > 0.02f || std::abs (depth - liveDepthDb) > 0.1f)
    {
        liveConfidence = confidence;
        liveDepthDb = depth;
        changed = true;
    }

    if (changed)
        repaint();
    return changed;
}

juce::Rectangle<float> EssStrip::barBounds (const engine::EssEvent& event, double now, float width, float height,
                                            float range) noexcept
{
    const float h = spanOf (height);
    const float nowX = width - nowInset;
    // Bars scroll from the now point. With now = 10 s, an ess from 9.5 to 9.8 s and a width of
    // 300, nowX = 286, xEnd = 286 − 18 = 268 and xStart = 286 − 45 = 241, so the bar is 27 wide.
    const float xEnd = nowX - (float) ((now - event.endTime) * pixelsPerSecond);
    const float xStart = nowX - (float) ((now - event.startTime) * pixelsPerSecond);
    // Depth over range is clamped to 0.08..1. A 6 dB ess with a 12 dB range fills half the span,
    // and an ess deeper than the range stops at the full span.
    const float bar = juce::jlimit (0.08f, 1.0f, event.peakCommandedDb / juce::jmax (1.0f, range)) * h;
    const float barWidth = juce::jmax (xEnd - xStart, 2.5f);
    const float barHeight = juce::jmax (bar, 3.0f);
    // Bars stand on the baseline at 6 + span and grow upward.
    return { xStart, (6.0f + h) - barHeight, barWidth, barHeight };
}

juce::Rectangle<float> EssStrip::liveBarBounds (float confidence, float depthDb, float width, float height,
                                                float range) noexcept
{
    // Written as a negated comparison so a NaN confidence also hides the live bar.
    if (! (confidence > 0.3f))
        return {};
    const float h = spanOf (height);
    const float barHeight = juce::jmax (3.0f, juce::jlimit (0.08f, 1.0f, depthDb / juce::jmax (1.0f, range)) * h);
    // A fixed 4-pixel bar from width − 16 to width − 12, around the now point 14 pixels from the
    // right edge.
    return { width - 16.0f, (6.0f + h) - barHeight, 4.0f, barHeight };
}

void EssStrip::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float range = rangeDb();

    // The physical scale is floored at 1, so the cached background is never rendered below logical
    // resolution.
    paintBackground (g, juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()));

    // The loop below pushes at most numSlots hits, which is the capacity reserved in the
    // constructor.
    hits.clear();
    if (count > 0)
    {
        // The ring holds the last numSlots sequences. With count 100 and 64 slots, sequences 99
        // down to 36 are tried; with count 10, sequences 9 down to 0.
        const uint64_t oldest = count > (uint64_t) engine::EventTelemetry::numSlots
                                    ? count - (uint64_t) engine::EventTelemetry::numSlots
                                    : 0;
        // The post-decrement runs the body from count − 1 down to oldest inclusive, and it never
        // wraps below zero.
        for (uint64_t sequence = count; sequence-- > oldest;)
        {
            HitRect hit;
            // The read fails once the ring has overwritten this sequence or a prepare has moved to
            // another epoch; that bar is simply skipped.
            if (! source.telemetry.read (epoch, sequence, hit.event))
                continue;

            // Newest first: once one has scrolled off the left, so has every older one.
            const float nowX = W - nowInset;
            if (nowX - (float) ((nowSeconds - hit.event.event.endTime) * pixelsPerSecond) < -4.0f)
                break;

            const auto bar = barBounds (hit.event.event, nowSeconds, W, H, range);
            // Brightness never falls fully dark or fully bright, whatever the stored confidence
            // is.
            const float c = juce::jlimit (0.15f, 0.95f, hit.event.event.peakConfidence);

            // The click area is padded by 3 pixels on each side and 4 pixels above and below, so
            // thin bars are still easy to hit.
            hit.area = { bar.getX() - 3.0f, bar.getY() - 4.0f, bar.getWidth() + 6.0f, bar.getHeight() + 8.0f };
            hits.push_back (hit);

            // One path object reused for every shape: no allocation per bar.
            shape.clear();
            // A faint halo 2 pixels wider and 1 pixel taller on each side, under the body and its
            // bright top edge.
            shape.addRoundedRectangle (bar.getX() - 2.0f, bar.getY() - 1.0f, bar.getWidth() + 4.0f, bar.getHeight() + 2.0f, 3.0f);
            g.setColour (theme::light.withAlpha (alphaByte (c * 0.1f)));
            g.fillPath (shape);
            shape.clear();
            shape.addRoundedRectangle (bar, 2.0f);
            g.setColour (theme::light.withAlpha (alphaByte (c * 0.28f + 0.08f)));
            g.fillPath (shape);
            g.setColour (theme::lightHigh.withAlpha (alphaByte (c)));
            g.drawLine (bar.getX(), bar.getY(), bar.getRight(), bar.getY(), 1.2f);
        }
    }

    const auto live = liveBarBounds (liveConfidence, liveDepthDb, W, H, range);
    if (! live.isEmpty())
    {
        g.setColour (theme::light.withAlpha (alphaByte (0.5f * liveConfidence)));
        g.fillRoundedRectangle (live, 2.0f);
    }

    // The caption goes over the bars.
    paintCaption (g);
}

void EssStrip::paintBackground (juce::Graphics& g, float pixelScale)
{
    // The ground and its top line never move: drawn once per size and pixel
    // scale, then only copied.
    const int w = getWidth(), h = getHeight();
    // The image is rebuilt only when the size or the pixel scale changes; otherwise it is only
    // copied.
    if (background.isNull() || backgroundWidth != w || backgroundHeight != h || backgroundScale != pixelScale)
    {
        backgroundWidth = w;
        backgroundHeight = h;
        backgroundScale = pixelScale;
        background = quarzel::ui::makePixelImage (w, h, pixelScale);

        juce::Graphics bg (background);
        // The image is made at physical resolution, and drawing into it goes through a scale
        // transform so coordinates stay in logical pixels.
        bg.addTransform (juce::AffineTransform::scale (pixelScale));
        const float W = (float) w, H = (float) h;
        bg.setGradientFill (juce::ColourGradient (theme::groundLow, W / 2.0f, 0.0f, theme::ground, W / 2.0f, H, false));
        bg.fillRect (0.0f, 0.0f, W, H);
        bg.setColour (quarzel::glass::lineSoft);
        bg.drawLine (0.0f, 0.5f, W, 0.5f, 1.0f);

        // The caption sits on a piece of the ground itself, copied last: bars
        // scroll under it instead of over it, so its text always reads
        // against the ground.
        const auto captionFont = quarzel::brandFont (9.0f, true).withExtraKerningFactor (0.12f);
        const auto plate = captionPlate (W, H, captionFont.getStringWidthFloat (captionText));
        // The plate is cut from the finished ground before any text is drawn. createCopy detaches
        // it, because a clipped JUCE image shares pixels with its source and the text would
        // otherwise land in the background.
        captionImage = background.getClippedImage (juce::Rectangle<float> (plate.getX() * pixelScale, plate.getY() * pixelScale,
                                                                           plate.getWidth() * pixelScale, plate.getHeight() * pixelScale)
                                                       .getSmallestIntegerContainer())
                           .createCopy();
        // On a zero-sized strip the plate is empty and the copy is invalid, so no caption image is
        // kept.
        if (captionImage.isValid())
        {
            juce::Graphics cg (captionImage);
            cg.addTransform (juce::AffineTransform::scale (pixelScale));
            cg.setColour (theme::smallText);
            cg.setFont (captionFont);
            // The plate starts at the strip's origin, so strip coordinates can be used directly.
            cg.drawText (captionText, juce::Rectangle<float> (8.0f, 2.0f, W - 16.0f, juce::jmax (0.0f, H - 4.0f)),
                         juce::Justification::topLeft, false);
        }
    }

    quarzel::ui::drawPixelImage (g, background, pixelScale);
}

juce::Rectangle<float> EssStrip::captionPlate (float width, float height, float textWidth) noexcept
{
    // From the strip's top-left corner to a little past the text.
    return { 0.0f, 0.0f, juce::jlimit (0.0f, juce::jmax (0.0f, width), 8.0f + textWidth + 6.0f),
             juce::jlimit (0.0f, juce::jmax (0.0f, height), 15.0f) };
}

void EssStrip::paintCaption (juce::Graphics& g) const
{
    // Laid out with the background, copied last, over the translucent bars.
    if (captionImage.isValid())
        quarzel::ui::drawPixelImage (g, captionImage, backgroundScale);
}

void EssStrip::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! quarzel::ui::isPlainLeftPress (e.mods))
        return;

    // Hits are stored newest first, so where areas overlap, the newest event wins.
    for (const auto& hit : hits)
    {
        if (! hit.area.contains (e.position))
            continue;

        // The card shows the copy taken at paint time; the read only says
        // whether the ring still holds the event.
        const auto event = hit.event;
        engine::PublishedEvent scratch;
        // The scratch copy is discarded; `found` only reports whether the ring still holds the
        // sequence.
        const bool found = source.telemetry.read ((uint64_t) event.epoch, event.sequence, scratch);
        if (onEventSelected != nullptr)
            onEventSelected (event, found);
        // Only the first matching bar is reported. A click that hits no bar does nothing.
        return;
    }
}
} // namespace sorvane::ui
