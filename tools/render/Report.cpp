/*
 * Builds the PNG picture that reports what a render did to a file. writeRenderReport measures
 * windowed RMS levels of the input and the rendered output with measureLevels, adds the ess
 * events, the range parameter and the settings text from describeSettings, and hands the
 * ReportData to writeReport. writeReport checks the path, has drawReport paint the headline, the
 * loudness panel, the ess panel and the settings into an image, and stores the encoded PNG through
 * the atomic writer. The helpers in the unnamed namespace format numbers and times, and reduce
 * level windows to pixel columns for the drawing.
 */
#include "Report.h"

#include "LearnOption.h"

#include "params/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "talvor/presets/AtomicFile.h"
#include "toolkit/Palette.h"
#include "ui/Theme.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace sorvane::tools
{
namespace
{
    using quarzel::brandFont;
    namespace glass = quarzel::glass;

    // Vertical scale of the loudness panel, top to bottom; yOf clamps any level outside it to the
    // nearest edge.
    constexpr float levelTopDb = 0.0f, levelBottomDb = -60.0f;
    const juce::Colour panelFill { 0xFF0D1116 };

    // Paths appear in single quotes in every error message built here.
    juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
    juce::String minus() { return utf8 ("\xe2\x88\x92"); }

    // The sign is added only when the rounded text is not zero, so -0.04 dB with one decimal
    // prints as "0.0 dB" and never with a sign in front of zero.
    juce::String decibels (float db, int decimals)
    {
        const auto text = juce::String (std::abs (db), decimals);
        return (db < 0.0f && text.getDoubleValue() != 0.0 ? minus() : juce::String()) + text + " dB";
    }

    // Under a minute, seconds with one decimal (fine) or none. From a minute on, the time is
    // rounded to whole seconds and shown as m:ss, e.g. 125.4 s becomes 125, then "2:05".
    juce::String clockTime (double seconds, bool fine)
    {
        if (seconds < 60.0)
            return juce::String (seconds, fine ? 1 : 0) + " s";
        const int whole = (int) std::round (seconds);
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }

    /** A tick step giving about `wanted` ticks over `span` seconds. */
    double tickStep (double span, int wanted)
    {
        // Returns the first step whose tick count fits, e.g. a 90 s span with 12 wanted: 5 s gives
        // 18 ticks, 10 s gives 9, so 10 s is chosen. Spans past 3600 × wanted fall through to 7200
        // s and may get more ticks than wanted.
        for (double step : { 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1200.0, 1800.0, 3600.0 })
            if (span / step <= wanted)
                return step;
        return 7200.0;
    }

    // Gives the parameter in its real range, not the 0..1 value it stores; an unknown id reads as
    // 0.
    float valueOf (juce::AudioProcessorValueTreeState& parameters, const char* id)
    {
        auto* p = parameters.getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
    }

    // The value is rounded to an index and clamped into the list, so an out-of-range choice shows
    // the first or last item.
    juce::String choiceOf (juce::AudioProcessorValueTreeState& parameters, const char* id, const juce::StringArray& items)
    {
        return items[juce::jlimit (0, items.size() - 1, juce::roundToInt (valueOf (parameters, id)))];
    }

    juce::String kiloHertz (float hz) { return juce::String (hz / 1000.0f, 2) + " kHz"; }

    // Colour and font are set anew on every call; text too wide for its area is shortened with an
    // ellipsis.
    void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, bool bold,
                    juce::Colour colour, juce::Justification justification, float kerning = 0.0f)
    {
        g.setColour (colour);
        g.setFont (brandFont (height, bold).withExtraKerningFactor (kerning));
        g.drawText (text, area, justification, true);
    }

    /** The loudest window of each pixel column: a column never hides a peak. */
    std::vector<float> perColumn (const std::vector<float>& levels, int columns)
    {
        // Columns start at -90 dB, the same floor measureLevels uses for silence, so a column with
        // no window stays at the bottom.
        std::vector<float> out ((size_t) juce::jmax (0, columns), -90.0f);
        if (levels.empty() || columns <= 0)
            return out;
        for (int c = 0; c < columns; ++c)
        {
            // Column c takes windows from c·N/columns up to (c+1)·N/columns. The end is at least
            // one past the start, so with fewer windows than columns each column still reads one
            // window: N = 100, 400 columns, column 5 reads window 1 alone.
            const size_t first = (size_t) ((double) c / columns * (double) levels.size());
            const size_t last = juce::jmax (first + 1, (size_t) ((double) (c + 1) / columns * (double) levels.size()));
            for (size_t i = first; i < last && i < levels.size(); ++i)
                out[(size_t) c] = juce::jmax (out[(size_t) c], levels[i]);
        }
        return out;
    }

} // namespace

// Only events cut by at least 0.05 dB count as turned down; the average and the maximum cover just
// those. Cuts of 2.0, 4.0 and 0.01 dB give "3 esses found; 2 were turned down, by 3.0 dB on
// average and 4.0 dB at most."
juce::String reportHeadline (const std::vector<engine::EssEvent>& events)
{
    int cut = 0;
    float sum = 0.0f, deepest = 0.0f;
    for (const auto& e : events)
    {
        if (e.peakCommandedDb >= 0.05f)
        {
            ++cut;
            sum += e.peakCommandedDb;
            deepest = juce::jmax (deepest, e.peakCommandedDb);
        }
    }
    if (events.empty())
        return "No esses found: nothing was turned down.";

    const juce::String found = juce::String ((int) events.size()) + ((int) events.size() == 1 ? " ess" : " esses");
    if (cut == 0)
        return found + " found, none loud enough to turn down.";
    if (cut == 1)
        return found + " found; one was turned down, by " + juce::String (deepest, 1) + " dB.";
    return found + " found; " + juce::String (cut) + " were turned down, by " + juce::String (sum / (float) cut, 1)
           + " dB on average and " + juce::String (deepest, 1) + " dB at most.";
}

// Fills levelsDb with one RMS level per window, pooled over all channels, and seconds with the
// file length; on failure sets error and leaves levelsDb as it was.
bool measureLevels (const juce::File& file, double windowSeconds, std::vector<float>& levelsDb, double& seconds,
                    juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A missing file gives no reader and ends in the same error as an unreadable one.
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);
    if (reader == nullptr || reader->numChannels < 1 || reader->sampleRate <= 0.0)
    {
        error = "cannot read " + quoted (file) + " for the report";
        return false;
    }

    // Window length in samples, never below one: 0.01 s at 48 kHz is 480 samples.
    const int window = juce::jmax (1, (int) std::round (windowSeconds * reader->sampleRate));
    const int channels = (int) reader->numChannels;
    juce::AudioBuffer<float> buffer (channels, window);
    levelsDb.clear();
    // One extra slot covers the shorter last window.
    levelsDb.reserve ((size_t) (reader->lengthInSamples / window + 1));
    for (juce::int64 position = 0; position < reader->lengthInSamples; position += window)
    {
        const int n = (int) std::min<juce::int64> (window, reader->lengthInSamples - position);
        // Only the first n samples of the buffer are filled and used; the last window can be
        // shorter than the buffer.
        reader->read (&buffer, 0, n, position, true, true);
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        // Mean over the samples actually read, so a short last window is not dragged down by
        // unused buffer space.
        const double meanSquare = sum / (double) (n * channels);
        // Mean squares at or below 1e-9 (-90 dB) are pinned to -90 dB, which also keeps log10 away
        // from zero.
        levelsDb.push_back (meanSquare > 1e-9 ? juce::jmax (-90.0f, (float) (10.0 * std::log10 (meanSquare))) : -90.0f);
    }
    // Length comes from the reader's sample count, not from the windows measured.
    seconds = (double) reader->lengthInSamples / reader->sampleRate;
    return true;
}

// Two text lines: band, amount, range, style and speed first; latency, detection, threshold,
// sensitivity and output second.
juce::StringArray describeSettings (juce::AudioProcessorValueTreeState& parameters)
{
    using namespace params;
    const auto dot = utf8 (" \xc2\xb7 ");
    // Above 0.5 the threshold mode counts as absolute, and only then is the absolute threshold
    // value printed after the mode name.
    const bool absolute = valueOf (parameters, ids::thresholdMode) > 0.5f;

    juce::StringArray lines;
    lines.add ("Band " + juce::String (valueOf (parameters, ids::bandLo) / 1000.0f, 2) + utf8 ("\xe2\x80\x93")
               + kiloHertz (valueOf (parameters, ids::bandHi)) + dot + "Amount " + juce::String (valueOf (parameters, ids::amount), 0)
               + " %" + dot + "Range " + juce::String (valueOf (parameters, ids::range), 1) + " dB" + dot + "Style "
               + choiceOf (parameters, ids::style, styleChoices) + dot + "Speed "
               + juce::String (valueOf (parameters, ids::speed), 0) + " %");
    lines.add ("Latency " + choiceOf (parameters, ids::latencyMode, latencyChoices) + dot + "Detection "
               + choiceOf (parameters, ids::stereoMode, stereoChoices) + dot + "Threshold "
               + choiceOf (parameters, ids::thresholdMode, thresholdChoices)
               + (absolute ? " " + absThresholdToText (valueOf (parameters, ids::absThreshold)) : juce::String())
               + ", offset " + decibels (valueOf (parameters, ids::thresholdOffset), 1) + dot + "Sensitivity "
               + juce::String (valueOf (parameters, ids::sensitivity), 0) + dot + "Output "
               + decibels (valueOf (parameters, ids::output), 1));
    return lines;
}

// Checks run in order and the first failure sets error. error is never cleared here, so it must be
// empty on entry or the call reports failure.
bool checkReportPath (const juce::File& file, juce::String& error)
{
    if (! file.hasFileExtension ("png"))
        error = "--report writes a PNG picture: give it a .png name, not " + quoted (file);
    else if (! file.getParentDirectory().isDirectory())
        error = "cannot write " + quoted (file) + ": the folder does not exist";
    else if (file.isDirectory())
        error = "cannot write " + quoted (file) + ": it is a folder";
    return error.isEmpty();
}

// The layout is in fixed pixels: loudness panel from y 150, ess panel from y 500, settings below
// it, so the height must reach past about 700 plus the settings lines.
juce::Image drawReport (const ReportData& data, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    const float W = (float) width, H = (float) height;
    const float left = 76.0f, right = W - 40.0f, plotWidth = right - left;
    // At least 1 ms, so xOf never divides by zero for an empty file.
    const double seconds = juce::jmax (data.seconds, 1e-3);
    // Maps a time to an x inside the plot; times before 0 or after the end sit on the edges.
    auto xOf = [=] (double t) { return left + (float) (juce::jlimit (0.0, 1.0, t / seconds)) * plotWidth; };

    g.setGradientFill (juce::ColourGradient (theme::ground, 0.0f, 0.0f, theme::groundLow, 0.0f, H, false));
    g.fillAll();

    // Headline: what happened, in one sentence.
    drawLabel (g, "SORVANE DE-ESSER" + utf8 (" \xc2\xb7 ") + "WHAT HAPPENED", { 40.0f, 22.0f, W - 80.0f, 16.0f }, 12.0f,
               true, glass::textDim, juce::Justification::centredLeft, 0.18f);
    drawLabel (g, reportHeadline (data.events), { 40.0f, 42.0f, W - 80.0f, 34.0f }, 26.0f, false, glass::textHi,
               juce::Justification::centredLeft);
    // clang-format off
    drawLabel (g, data.inputName + utf8 (" \xe2\x86\x92 ") + data.outputName + utf8 (" \xc2\xb7 ")
                      + clockTime (data.seconds, true) + " of audio",
               // clang-format on
               { 40.0f, 80.0f, W - 80.0f, 20.0f }, 14.0f, false, glass::textMid, juce::Justification::centredLeft);

    const juce::Rectangle<float> levels (left, 150.0f, plotWidth, 290.0f);
    const juce::Rectangle<float> esses (left, 500.0f, plotWidth, 150.0f);

    for (const auto& panel : { levels, esses })
    {
        g.setColour (panelFill);
        g.fillRoundedRectangle (panel.expanded (10.0f, 8.0f), 6.0f);
    }

    // Time grid through both panels, labelled under the esses.
    const double step = tickStep (seconds, 12);
    // The tiny tolerance keeps the last tick when repeated addition lands just above an exact
    // multiple.
    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        // Floored so each 1 px grid line covers a whole pixel.
        const float x = std::floor (xOf (t));
        g.setColour (theme::gridLine);
        g.fillRect (x, levels.getY(), 1.0f, levels.getHeight());
        g.fillRect (x, esses.getY(), 1.0f, esses.getHeight());
        // Labels get a decimal only when ticks are half a second apart.
        drawLabel (g, clockTime (t, step < 1.0), { x - 40.0f, esses.getBottom() + 10.0f, 80.0f, 14.0f }, 11.0f, false,
                   glass::textDim, juce::Justification::centred);
    }

    // Loudness before and after.
    drawLabel (g, "LOUDNESS OVER TIME", { levels.getX(), levels.getY() - 30.0f, 400.0f, 16.0f }, 11.0f, true,
               glass::textDim, juce::Justification::centredLeft, 0.14f);
    // Linear dB to y: -30 dB sits halfway down the panel.
    auto yOf = [&levels] (float db) {
        const float clamped = juce::jlimit (levelBottomDb, levelTopDb, db);
        return levels.getBottom() - (clamped - levelBottomDb) / (levelTopDb - levelBottomDb) * levels.getHeight();
    };
    // Lines every 12 dB from 0 down to -60, six in all; the 0 dB line gets its own colour.
    for (float db = levelTopDb; db >= levelBottomDb; db -= 12.0f)
    {
        const float y = std::floor (yOf (db));
        g.setColour (db == 0.0f ? theme::gridZero : theme::gridLine);
        g.fillRect (levels.getX(), y, levels.getWidth(), 1.0f);
        drawLabel (g, db == 0.0f ? juce::String ("0 dB") : minus() + juce::String ((int) -db),
                   { 8.0f, y - 7.0f, left - 16.0f, 14.0f }, 11.0f, false, glass::textDim, juce::Justification::centredRight);
    }

    // Where the esses were: faint bands through the loudness, so each cut
    // below has its place in the speech above.
    for (const auto& e : data.events)
    {
        // Same 0.05 dB cut limit as the headline, so uncut esses get no band.
        if (e.peakCommandedDb < 0.05f)
            continue;
        // At least 2 px wide, so a very short ess still shows.
        const float x0 = xOf (e.startTime), x1 = juce::jmax (xOf (e.endTime), x0 + 2.0f);
        g.setColour (theme::light.withAlpha ((juce::uint8) 0x1C));
        g.fillRect (x0, levels.getY(), x1 - x0, levels.getHeight());
    }

    // One level column per pixel of plot width.
    const int columns = (int) plotWidth;
    const auto in = perColumn (data.inputDb, columns);
    const auto out = perColumn (data.outputDb, columns);
    // The before curve is a filled shape closed down to the panel bottom, with points at pixel
    // centres.
    if (columns > 0 && ! data.inputDb.empty())
    {
        juce::Path before, after, removed;
        before.startNewSubPath (left, levels.getBottom());
        for (int c = 0; c < columns; ++c)
            before.lineTo (left + (float) c + 0.5f, yOf (in[(size_t) c]));
        before.lineTo (left + (float) columns, levels.getBottom());
        before.closeSubPath();
        g.setColour (theme::inSpectrum.withAlpha ((juce::uint8) 0x80));
        g.fillPath (before);

        // What was taken away: between the two curves wherever the output lies lower.
        for (int c = 0; c < columns && c < (int) out.size(); ++c)
        {
            // Only gaps above 0.3 dB are shaded, from the input level down to the output level in
            // that column.
            if (in[(size_t) c] - out[(size_t) c] > 0.3f)
            {
                const float x = left + (float) c;
                g.setColour (theme::light.withAlpha ((juce::uint8) 0xC0));
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, yOf (in[(size_t) c]), x + 1.0f, yOf (out[(size_t) c])));
            }
        }

        // out always has one entry per column, but the after line is stroked only when the output
        // was measured.
        if (! data.outputDb.empty())
        {
            for (int c = 0; c < columns; ++c)
            {
                const auto p = juce::Point<float> (left + (float) c + 0.5f, yOf (out[(size_t) c]));
                if (c == 0)
                    after.startNewSubPath (p);
                else
                    after.lineTo (p);
            }
            g.setColour (theme::lightHigh);
            g.strokePath (after, juce::PathStrokeType (1.2f));
        }
    }

    // Legend.
    {
        // Three legend items 145 px apart, starting 430 px left of the panel's right edge.
        float x = levels.getRight() - 430.0f;
        const float y = levels.getY() - 28.0f;
        const std::pair<juce::Colour, const char*> items[] = { { theme::inSpectrum, "before (your file)" },
                                                               { theme::lightHigh, "after (de-essed)" },
                                                               { theme::light, "turned down" } };
        for (const auto& [colour, text] : items)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (x, y + 3.0f, 14.0f, 8.0f, 2.0f);
            drawLabel (g, text, { x + 20.0f, y, 120.0f, 14.0f }, 12.0f, false, glass::textMid, juce::Justification::centredLeft);
            x += 145.0f;
        }
    }

    // Every ess, hanging from its time as deep as it was cut.
    drawLabel (g, "EACH ESS (A HISSY S, SH OR CH) AND HOW FAR IT WAS TURNED DOWN", { esses.getX(), esses.getY() - 30.0f, 600.0f, 16.0f }, 11.0f,
               true, glass::textDim, juce::Justification::centredLeft, 0.14f);
    // Includes esses that were not cut, so deepest is 0 only when no event has a positive cut.
    float deepest = 0.0f;
    for (const auto& e : data.events)
        deepest = juce::jmax (deepest, e.peakCommandedDb);
    // Full bar depth is the largest of 1 dB, the range parameter and the deepest cut rounded up:
    // range 6 with a deepest cut of 8.3 dB gives 9, so no bar runs past the panel.
    const float scale = juce::jmax (1.0f, data.rangeDb, std::ceil (deepest));
    const float barTop = esses.getY() + 2.0f, barSpan = esses.getHeight() - 4.0f;
    // Lines at 0, half and full scale; a fractional value under 10 gets one decimal, so a scale of
    // 9 labels 0, 4.5 and 9 dB.
    for (int k = 0; k <= 2; ++k)
    {
        const float db = scale * (float) k / 2.0f;
        const float y = std::floor (barTop + barSpan * (float) k / 2.0f);
        g.setColour (k == 0 ? theme::gridZero : theme::gridLine);
        g.fillRect (esses.getX(), y, esses.getWidth(), 1.0f);
        drawLabel (g, db == 0.0f ? juce::String ("0 dB") : minus() + juce::String (db, db < 10.0f && std::fmod (db, 1.0f) != 0.0f ? 1 : 0),
                   { 8.0f, y - 7.0f, left - 16.0f, 14.0f }, 11.0f, false, glass::textDim, juce::Justification::centredRight);
    }
    for (const auto& e : data.events)
    {
        const float x0 = xOf (e.startTime), x1 = juce::jmax (xOf (e.endTime), x0 + 2.0f);
        // Depth as a share of the bar span; under 1 px the ess is drawn as a faint mark instead.
        const float depth = juce::jlimit (0.0f, 1.0f, e.peakCommandedDb / scale) * barSpan;
        // Opacity follows detection confidence but never drops below 0.35, so doubtful esses stay
        // visible.
        const float alpha = juce::jlimit (0.35f, 1.0f, e.peakConfidence);
        if (depth < 1.0f)
        {
            // Found but not cut: a small mark, so it still shows.
            g.setColour (glass::textFaint);
            g.fillRect (x0, barTop, x1 - x0, 3.0f);
            continue;
        }
        g.setColour (theme::light.withAlpha (alpha * 0.85f));
        g.fillRoundedRectangle (x0, barTop, x1 - x0, depth, 1.5f);
    }

    // The settings.
    float y = esses.getBottom() + 44.0f;
    drawLabel (g, "SETTINGS", { 40.0f, y, 200.0f, 16.0f }, 11.0f, true, glass::textDim, juce::Justification::centredLeft, 0.14f);
    y += 20.0f;
    for (const auto& line : data.settings)
    {
        drawLabel (g, line, { 40.0f, y, W - 80.0f, 18.0f }, 13.0f, false, glass::textMid, juce::Justification::centredLeft);
        y += 20.0f;
    }
    return image;
}

// Checks the path, encodes the PNG in memory, then passes the bytes inside a std::string to the
// atomic writer. An encoding failure and a write failure give the same message.
bool writeReport (const ReportData& data, const juce::File& file, juce::String& error)
{
    if (! checkReportPath (file, error))
        return false;

    // Encoded in memory, then written whole through the atomic writer: the
    // picture appears only complete.
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (drawReport (data), encoded)
        || ! talvor::presets::writeTextFileAtomic (file.getFullPathName().toStdString(),
                                                   std::string (static_cast<const char*> (encoded.getData()), encoded.getDataSize())))
    {
        error = "cannot write " + quoted (file);
        return false;
    }
    return true;
}

// Both files are measured with the same window length, so their levels line up column for column;
// the output's own duration is not used.
bool writeRenderReport (const juce::File& input, const juce::File& output, const juce::File& png,
                        sorvane::plugin::SorvaneAudioProcessor& processor, const std::vector<engine::EssEvent>& events,
                        const FileLearnResult* learned, juce::String& error)
{
    ReportData data;
    data.inputName = input.getFileName();
    data.outputName = output.getFileName();
    double outputSeconds = 0.0;
    // The first measurement that fails returns at once, leaving its error.
    if (! measureLevels (input, data.windowSeconds, data.inputDb, data.seconds, error)
        || ! measureLevels (output, data.windowSeconds, data.outputDb, outputSeconds, error))
        return false;

    data.events = events;
    // The range parameter sets the minimum depth scale of the ess bars.
    data.rangeDb = valueOf (processor.parameterState(), params::ids::range);
    data.settings = describeSettings (processor.parameterState());
    // With a learn result, one more settings line tells how much of the file was analysed, how
    // much of it was clear ess, and the band, amount and ride calibration chosen.
    if (learned != nullptr)
    {
        const auto& l = learned->learned;
        data.settings.add ("LEARN listened to " + clockTime ((double) learned->analysedSamples / learned->sampleRate, true)
                           + " of this file (" + juce::String ((double) l.confidentFrames * 48.0 / learned->sampleRate, 2)
                           + " s of clear ess) and chose the band "
                           + juce::String (l.bandLoHz / 1000.0f, 2) + utf8 ("\xe2\x80\x93") + kiloHertz (l.bandHiHz)
                           + ", Amount " + juce::String (l.amountPct, 0) + " % and a ride calibration of "
                           + decibels (l.refCalDb, 1) + "; settings given with --set come on top");
    }
    return writeReport (data, png, error);
}

} // namespace sorvane::tools
