/*
 * Shows a frozen card for one ess event picked on the strip. connectStripToCard routes the strip's
 * selection into showEvent and a click on the card to hiding it. showEvent copies the event and
 * its spectrum, decides whether the spectra can be drawn, and picks a message for when they
 * cannot. paint draws the header and figures lines, then either that message or, through
 * paintSpectrum, a log-frequency plot from 375 Hz to 20 kHz with a 56 dB level window.
 */
#include "ui/InspectCard.h"

#include "toolkit/Palette.h"
#include "ui/EssStrip.h"
#include "ui/Theme.h"

#include <cmath>

namespace sorvane::ui
{
namespace
{
    constexpr float axisLowHz = 375.0f;
    constexpr float axisLogSpan = 3.9765615f; // ln (20000 / 375)
    constexpr float windowDb = 56.0f;

    // Under the default rounding mode, std::nearbyint sends halves to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    juce::String roundedHalfEven (double value)
    {
        return juce::String ((juce::int64) std::nearbyint (value));
    }
} // namespace

InspectCard::InspectCard() = default;
InspectCard::~InspectCard() = default;

juce::String InspectCard::messageFor (bool found, int32_t kind)
{
    // An event that was not found wins over any spectrum kind; the two not-measured kinds have
    // their own text, and every other kind gets the general one.
    if (! found)
        return "This event has expired from the capture history";
    if (kind == engine::EventSpectrum::notMeasuredLive)
        return "Live spectrum was not measured";
    if (kind == engine::EventSpectrum::notMeasuredUnlinked)
        return "Unlinked channel spectra were not measured";
    return "Spectrum unavailable for this event";
}

void InspectCard::showEvent (const engine::PublishedEvent& published, bool found)
{
    event = published.event;
    spectrum = published.spectrum;
    // Spectra are drawn only when the event was found and its spectrum was measured; the message
    // is picked either way but shown only when they are not drawn.
    spectrumShown = found && spectrum.measured;
    messageText = messageFor (found, spectrum.kind);
    setVisible (true);
    toFront (false);
    repaint();
}

juce::String InspectCard::headerText() const
{
    juce::String text = "ESS " + juce::String (event.startTime, 2) + " s";
    if (spectrumShown)
        text << juce::String::fromUTF8 (" \xc2\xb7 LINKED MODEL");
    return text;
}

juce::String InspectCard::figuresText() const
{
    return juce::String (event.peakCommandedDb, 1) + " dB commanded   " + roundedHalfEven (event.peakConfidence * 100.0)
           + "% conf   " + roundedHalfEven (event.centroidMeanHz) + " Hz";
}

void InspectCard::mouseDown (const juce::MouseEvent&)
{
    if (onClose != nullptr)
        onClose();
}

void InspectCard::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();

    g.setColour (juce::Colour (0xF20D1116));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 8.0f);
    g.setColour (quarzel::glass::lineSoft);
    g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 8.0f, 1.0f);

    g.setColour (quarzel::glass::textDim);
    g.setFont (quarzel::brandFont (9.5f, true).withExtraKerningFactor (0.18f));
    g.drawText (headerText(), juce::Rectangle<float> (12.0f, 4.0f, W - 24.0f, juce::jmin (14.0f, H - 8.0f)),
                juce::Justification::centredLeft, true);

    g.setColour (quarzel::glass::textMid);
    g.setFont (quarzel::brandFont (10.0f, false));
    g.drawText (figuresText(), juce::Rectangle<float> (12.0f, 20.0f, W - 24.0f, juce::jmin (24.0f, H - 20.0f)),
                juce::Justification::centredLeft, true);

    // The spectrum panel starts below the two text lines with a 12 px margin on the left, right
    // and bottom sides; a card too small for it gets a zero-sized panel.
    const juce::Rectangle<float> panel (12.0f, 60.0f, juce::jmax (0.0f, W - 24.0f), juce::jmax (0.0f, H - 72.0f));
    g.setColour (juce::Colour (0xFF080A0D));
    g.fillRoundedRectangle (panel, 4.0f);

    if (! spectrumShown)
    {
        g.setColour (theme::smallText);
        g.setFont (quarzel::brandFont (10.0f, false));
        g.drawText (messageText, panel, juce::Justification::centred, true);
        return;
    }

    paintSpectrum (g, panel);
}

void InspectCard::paintSpectrum (juce::Graphics& g, juce::Rectangle<float> P) const
{
    const float binHz = spectrum.binHz;
    const bool usable = std::isfinite (binHz) && binHz > 0.0f;
    // Bins below 375 Hz are skipped, and the top bin is capped at 20 kHz and at index 128. With
    // 93.75 Hz bins, k0 is 4, and 20000 / 93.75 = 213 is cut to 128. A bin width that is not
    // finite and positive gives k0 = 1 and k1 = 0, so no curve is drawn.
    const int k0 = usable ? (int) std::ceil (axisLowHz / binHz) : 1;
    const int k1 = usable ? juce::jmin (128, (int) (20000.0f / binHz)) : 0;

    auto xOf = [P] (float f) {
        if (f < axisLowHz)
            return P.getX();
        // For example, 1 kHz lands ln (1000 / 375) / 3.9766 ≈ 0.247 of the panel width from its
        // left edge; frequencies above 20 kHz pin to the right edge.
        return P.getX() + P.getWidth() * std::log (juce::jmin (f, 20000.0f) / axisLowHz) / axisLogSpan;
    };

    // A 56 dB window that follows the ess's loudest input bin.
    float loudest = -1.0e9f;
    for (int k = k0; k <= k1; ++k)
        loudest = juce::jmax (loudest, spectrum.inputDb[(size_t) k]);
    // With a loudest bin of −20 dB the window runs from −16 down to −72 dB; a loudest bin below
    // −85 dB, or no bins at all, fixes the top at −81 dB. yOf maps the top two pixels below the
    // panel's top edge and the bottom two pixels above its bottom edge, clamping levels outside
    // the window.
    const float top = k1 < k0 ? -81.0f : juce::jmax (-85.0f, loudest) + 4.0f;
    const float bottom = top - windowDb;
    // clang-format off
    auto yOf = [P, top, bottom] (float db)
    { return (P.getBottom() - 2.0f) - (juce::jlimit (bottom, top, db) - bottom) * (P.getHeight() - 4.0f) / windowDb; };
    // clang-format on

    const std::pair<float, const char*> guides[] = { { 1000.0f, "1k" }, { 5000.0f, "5k" }, { 10000.0f, "10k" } };
    g.setFont (quarzel::brandFont (8.0f, true).withExtraKerningFactor (0.08f));
    for (const auto& [f, text] : guides)
    {
        const float x = xOf (f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
        g.drawLine (x, P.getY() + 2.0f, x, P.getBottom() - 2.0f, 1.0f);
        g.setColour (theme::smallText);
        g.drawText (text, juce::Rectangle<float> (x + 3.0f, P.getBottom() - 13.0f, 26.0f, 11.0f),
                    juce::Justification::centredLeft, false);
    }

    const float centroid = event.centroidMeanHz;
    // The centroid is drawn as a dashed line of 3.5 px dashes every 7 px, only when it lies
    // strictly inside the axis and the panel is more than 8 px high.
    if (centroid > axisLowHz && centroid < 20000.0f && P.getHeight() > 8.0f)
    {
        const float x = xOf (centroid);
        g.setColour (theme::ridePaint.withAlpha ((juce::uint8) 0x73));
        for (float y = P.getY() + 4.0f; y < P.getBottom() - 4.0f; y += 7.0f)
            g.drawLine (x, y, x, y + 3.5f, 1.0f);
    }

    if (k1 < k0)
        return;

    juce::Path removed, input, output;
    for (int k = k0; k <= k1; ++k)
    {
        const float x = xOf ((float) k * binHz);
        const float yIn = yOf (spectrum.inputDb[(size_t) k]);
        if (k == k0)
        {
            removed.startNewSubPath (x, yIn);
            input.startNewSubPath (x, yIn);
            output.startNewSubPath (x, yOf (spectrum.outputDb[(size_t) k]));
        }
        else
        {
            removed.lineTo (x, yIn);
            input.lineTo (x, yIn);
            output.lineTo (x, yOf (spectrum.outputDb[(size_t) k]));
        }
    }
    // The shaded shape runs forward along the input and back along the lower of input and output,
    // so only bins where the output sits below the input enclose any area.
    for (int k = k1; k >= k0; --k)
        removed.lineTo (xOf ((float) k * binHz),
                        yOf (juce::jmin (spectrum.outputDb[(size_t) k], spectrum.inputDb[(size_t) k])));
    removed.closeSubPath();

    g.setColour (theme::light.withAlpha ((juce::uint8) 0x52));
    g.fillPath (removed);
    g.setColour (theme::inSpectrum.withAlpha ((juce::uint8) 0x4C));
    g.strokePath (input, juce::PathStrokeType (1.0f));
    g.setColour (theme::lightHigh);
    g.strokePath (output, juce::PathStrokeType (1.5f));
}

void connectStripToCard (EssStrip& strip, InspectCard& card)
{
    // Each callback holds a SafePointer, so once the card is destroyed both callbacks do nothing.
    juce::Component::SafePointer<InspectCard> target (&card);
    strip.onEventSelected = [target] (engine::PublishedEvent event, bool found) {
        if (target != nullptr)
            target->showEvent (event, found);
    };
    card.onClose = [target] {
        if (target != nullptr)
            target->setVisible (false);
    };
}
} // namespace sorvane::ui
