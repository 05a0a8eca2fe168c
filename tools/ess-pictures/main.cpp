// ess-pictures IN.wav OUT_DIR
//
// Plays a recording through the real processor and paints what the window's
// ess analyser, ess strip and inspect card show, headless, into PNG files:
//   analyzer.png       the moment of the deepest cut, as the editor would show it
//   analyzer-band.png  the same after a click on the band (the two edge fields) and a hover on an edge
//   strip.png          the strip at the end of the recording
//   card.png           the inspect card of the deepest ess still in the ring
//   card-message.png   the card of an ess whose spectrum was not measured
//   composite.png      analyser, strip and card together, as placed in the window
// It also runs LEARN over the end of the recording and prints what it found.
// Exit code 0 when every picture was written.

#include "plugin/LearnCommand.h"
#include "plugin/PluginProcessor.h"
#include "toolkit/Palette.h"
#include "toolkit/glass/GlassLookAndFeel.h"
#include "toolkit/ui/PngFile.h"
#include "ui/EssAnalyzer.h"
#include "ui/EssStrip.h"
#include "ui/InspectCard.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
constexpr int windowWidth = 1100;
constexpr int analyzerHeight = 424;
constexpr int stripHeight = 68;

juce::Image snapshot (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

bool write (const juce::Image& image, const juce::File& file)
{
    const bool ok = quarzel::ui::writePngFile (image, file);
    std::printf ("%s%s\n", ok ? "" : "could not write ", file.getFullPathName().toRawUTF8());
    return ok;
}

juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, false);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: ess-pictures IN.wav OUT_DIR\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    quarzel::glass::GlassLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    const juce::ScopeGuard restore { [] { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); } };

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto outDir = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));
    if (! outDir.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", outDir.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
    {
        std::fprintf (stderr, "cannot read %s\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    const double rate = reader->sampleRate;
    const int block = juce::jmax (32, (int) std::round (rate * 0.0125)); // one display frame of audio
    sorvane::plugin::SorvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, block); // as a host does: the analyser reads the rate from it
    processor.prepareToPlay (rate, block);

    sorvane::ui::EssAnalyzer analyzer (processor);
    analyzer.setSize (windowWidth, analyzerHeight);
    sorvane::ui::EssStrip strip (processor);
    strip.setSize (windowWidth, stripHeight);

    // The analyser's clock follows the audio, so the event glow is seen as it would be live.
    double audioSeconds = 0.0;
    analyzer.setClocks ([&audioSeconds] { return audioSeconds; }, nullptr);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Image best;
    float bestRemoved = 0.0f;
    for (juce::int64 position = 0; position < reader->lengthInSamples; position += block)
    {
        const int n = (int) std::min<juce::int64> (block, reader->lengthInSamples - position);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), 2, n);
        chunk.clear();
        reader->read (&chunk, 0, n, position, true, reader->numChannels > 1);
        if (reader->numChannels == 1)
            chunk.copyFrom (1, 0, chunk, 0, 0, n);
        processor.processBlock (chunk, midi);
        audioSeconds = (double) (position + n) / rate;

        analyzer.frameUpdate();
        strip.frameUpdate();

        // Keep the frame that shows the most removed energy (after the first
        // second, once the spectra have settled). The analyser's window
        // centres about 40 ms back, so this is not the moment of the deepest command.
        float removed = 0.0f;
        const auto& feed = analyzer.getFeed();
        for (int i = 0; i < sorvane::ui::AnalyzerPlot::numPoints; ++i)
            removed += juce::jmax (0.0f, feed.inputPoints()[(size_t) i] - feed.outputPoints()[(size_t) i] - 0.75f);
        if (audioSeconds > 1.0 && removed > bestRemoved)
        {
            bestRemoved = removed;
            best = snapshot (analyzer);
        }
    }
    if (best.isNull())
        best = snapshot (analyzer);

    bool ok = write (best, outDir.getChildFile ("analyzer.png"));

    // The band clicked (edge fields shown) and the pointer over the high edge.
    const float highX = analyzer.plot().x (analyzer.bandHiHz());
    const float lowX = analyzer.plot().x (analyzer.bandLoHz());
    analyzer.mouseDown (mouseAt (analyzer, { (lowX + highX) / 2.0f, 200.0f }, juce::ModifierKeys::leftButtonModifier));
    analyzer.mouseUp (mouseAt (analyzer, { (lowX + highX) / 2.0f, 200.0f }, {}));
    analyzer.mouseMove (mouseAt (analyzer, { highX, 200.0f }, {}));
    ok = write (snapshot (analyzer), outDir.getChildFile ("analyzer-band.png")) && ok;
    analyzer.endInteraction();
    analyzer.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    analyzer.mouseExit (mouseAt (analyzer, { 0.0f, 0.0f }, {}));

    strip.frameUpdate();
    ok = write (snapshot (strip), outDir.getChildFile ("strip.png")) && ok;

    // The card of the deepest ess the strip still shows.
    sorvane::ui::InspectCard card;
    card.setSize (330, 200);
    sorvane::ui::connectStripToCard (strip, card);
    const sorvane::ui::EssStrip::HitRect* deepest = nullptr;
    for (const auto& hit : strip.hitList())
        if (deepest == nullptr || hit.event.event.peakCommandedDb > deepest->event.event.peakCommandedDb)
            deepest = &hit;
    if (deepest != nullptr)
        strip.mouseDown (mouseAt (strip, deepest->area.getCentre(), juce::ModifierKeys::leftButtonModifier));
    else
        std::fprintf (stderr, "no ess in the strip: the card shows an empty event\n");
    ok = write (snapshot (card), outDir.getChildFile ("card.png")) && ok;

    // Everything together, as the editor places it: the card over the analyser's lower left corner.
    {
        juce::Image composite (juce::Image::ARGB, windowWidth, analyzerHeight + stripHeight, true);
        juce::Graphics g (composite);
        g.drawImageAt (best, 0, 0);
        g.drawImageAt (snapshot (strip), 0, analyzerHeight);
        g.drawImageAt (snapshot (card), 16, analyzerHeight - 216);
        ok = write (composite, outDir.getChildFile ("composite.png")) && ok;
    }

    sorvane::engine::PublishedEvent unmeasured;
    unmeasured.event = card.shownEvent();
    unmeasured.spectrum.kind = sorvane::engine::EventSpectrum::notMeasuredLive;
    card.showEvent (unmeasured, true);
    ok = write (snapshot (card), outDir.getChildFile ("card-message.png")) && ok;

    // LEARN over what the processor heard last.
    const auto learned = sorvane::plugin::analyseLearnHistory (processor.getAudioHistory());
    if (learned.succeeded())
        std::printf ("LEARN: band %.0f-%.0f Hz, amount %.1f %%, refCalDb %.2f dB (%d confident frames)\n",
                     learned.bandLoHz, learned.bandHiHz, learned.amountPct, learned.refCalDb, learned.confidentFrames);
    else
        std::printf ("LEARN: %s\n", sorvane::engine::describeLearnFailure (learned.failure));

    return ok ? 0 : 1;
}
