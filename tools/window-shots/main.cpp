// window-shots OUT_DIR [--audio FILE.wav] [--seconds S]
//
// Opens the real plug-in window on the X display it is given, plays audio
// through the processor on an audio thread of its own (a synthetic voice with
// esses, or a recording), and writes PNG pictures of what the screen shows:
// the window at 880 x 540, 1100 x 680 and 1485 x 918 (and the control bar
// alone at 1100 x 680, controls.png), then at 1100 x 680 with the drawer open (and once more at 1485 x 540), with the PRESETS and
// OPTIONS menus open, with the shortcut sheet shown and with a tooltip
// showing. Menus are windows of their own: every visible window of the
// process is composited at its screen position.
//
// Run it in a virtual display with a window manager, with room for the
// largest window and the menus around it:
//   SORVANE_DISPLAY_SCREEN=1920x1200x24 bash tests/support/with-display.sh build/tools/window-shots/window-shots shots
// (The window manager must be up before the window maps, or the window never
// gets the keyboard focus and menus close at once; the script waits for it.)
//
// Settings and user presets live in a private folder for the run, so the
// pictures never depend on (or change) the user's own; two user presets are
// put there so the PRESETS menu shows its user section. No update check runs.

#include "plugin/PluginProcessor.h"
#include "presets/UserPresets.h"
#include "talvor/presets/PresetAdapter.h"
#include "talvor/presets/PresetStore.h"
#include "toolkit/ui/PngFile.h"
#include "ui/EditorLayout.h"
#include "ui/SorvaneAudioProcessorEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

//==============================================================================
/** A sung voice with an ess every 0.8 s: harmonics of a slowly moving pitch,
    and band-passed noise bursts (about 7 kHz) between the vowels. */
std::vector<float> syntheticVoice (double fs, double seconds)
{
    const int n = (int) (fs * seconds);
    std::vector<float> out ((size_t) n, 0.0f);
    juce::Random random (0x5eed);

    // Two-pole resonator for the ess noise.
    const double centre = 7000.0, q = 2.5;
    const double w = juce::MathConstants<double>::twoPi * centre / fs, alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    double z1 = 0.0, z2 = 0.0, phase = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const double cycle = std::fmod (t, 0.8);
        const double f0 = 170.0 + 25.0 * std::sin (juce::MathConstants<double>::twoPi * 0.3 * t);
        phase += f0 / fs;

        // Vowel 0.05..0.55 s of each cycle, ess 0.58..0.74 s.
        const double vowelGain = cycle > 0.05 && cycle < 0.55 ? std::sin (juce::MathConstants<double>::pi * (cycle - 0.05) / 0.5) : 0.0;
        double vowel = 0.0;
        for (int h = 1; h * f0 < 4000.0; ++h)
            vowel += std::sin (juce::MathConstants<double>::twoPi * phase * h) / (double) (h * h * 0.6 + 1.0);

        const double essGain = cycle > 0.58 && cycle < 0.74 ? std::sin (juce::MathConstants<double>::pi * (cycle - 0.58) / 0.16) : 0.0;
        const double x = random.nextDouble() * 2.0 - 1.0;
        const double y = b0 * x + z1;
        z1 = -a1 * y + z2;
        z2 = b2 * x - a2 * y;

        out[(size_t) i] = (float) (0.25 * vowelGain * vowel + 0.9 * essGain * y);
    }

    return out;
}

/** The first channel of a WAV file at any rate (played as if it were 48 kHz
    audio resampled by nearest sample: good enough to look at). */
bool readRecording (const juce::File& file, std::vector<float>& out, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + " as audio";
        return false;
    }

    const auto length = (int) std::min (reader->lengthInSamples, (juce::int64) (reader->sampleRate * 120.0));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);

    const double step = reader->sampleRate / sampleRate;
    out.clear();
    for (double pos = 0.0; pos < length; pos += step)
        out.push_back (buffer.getSample (0, (int) pos));

    if (out.size() < (size_t) sampleRate)
    {
        error = file.getFullPathName() + " is shorter than a second";
        return false;
    }
    return true;
}

//==============================================================================
/** The host's audio thread: plays the signal in a loop, in real time. */
class AudioThread
{
public:
    AudioThread (sorvane::plugin::SorvaneAudioProcessor& p, std::vector<float> s) : processor (p), signal (std::move (s))
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        size_t position = 0;
        auto next = std::chrono::steady_clock::now();

        while (! stop.load())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = signal[position];
                position = (position + 1) % signal.size();
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            processor.processBlock (buffer, midi);
            next += std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
            std::this_thread::sleep_until (next);
        }
    }

    sorvane::plugin::SorvaneAudioProcessor& processor;
    std::vector<float> signal;
    std::atomic<bool> stop { false };
    std::thread thread;
};

//==============================================================================
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The screen area covered by the visible windows of this process (the
    plug-in window and any menu open over it), within the display. */
juce::Rectangle<int> visibleWindowsArea()
{
    juce::Rectangle<int> area;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
            area = area.isEmpty() ? window->getScreenBounds() : area.getUnion (window->getScreenBounds());

    return area.getIntersection (desktop.getDisplays().getTotalBounds (true));
}

/** Every visible window of this process, drawn at its place on the screen,
    cropped to `area` (screen coordinates). */
juce::Image compositeScreen (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || ! window->isVisible() || window->getWidth() <= 0 || window->getHeight() <= 0)
            continue;

        const auto bounds = window->getScreenBounds();
        if (! bounds.intersects (area))
            continue;

        const auto snapshot = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        g.drawImageAt (snapshot, bounds.getX() - area.getX(), bounds.getY() - area.getY());
    }

    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    const bool ok = quarzel::ui::writePngFile (image, file);
    std::printf ("%s %s (%d x %d)\n", ok ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8(),
                 image.getWidth(), image.getHeight());
    return ok;
}

/** Gives a window the X keyboard focus from another process (xdotool), so
    no X error of that request can reach this one. */
void focusWithXdotool (juce::Component& window)
{
    if (window.getPeer() == nullptr)
        return;
    const auto id = (unsigned long long) (juce::pointer_sized_uint) window.getWindowHandle();
    const auto command = "xdotool windowfocus " + std::to_string (id) + " > /dev/null 2>&1";
    if (std::system (command.c_str()) != 0)
        std::fprintf (stderr, "window-shots: note: xdotool could not focus the window\n");
}

/** Saves two user presets into the private preset folder. */
void seedUserPresets (sorvane::plugin::SorvaneAudioProcessor& processor)
{
    const auto adapter = sorvane::presets::makeUserPresetAdapter (processor);
    const talvor::presets::Store store { adapter.productCode, talvor::presets::defaultUserPresetDirectories (adapter.productName) };
    for (const char* name : { "My Lead Vocal", "Podcast Host" })
        store.save (talvor::presets::capturePreset (adapter, name), true);
}

struct Options
{
    juce::File outDir;
    juce::File audio;
    double seconds = 2.5;
};

int usage (const char* message)
{
    if (message != nullptr)
        std::fprintf (stderr, "window-shots: %s\n", message);
    std::fprintf (stderr, "usage: window-shots OUT_DIR [--audio FILE.wav] [--seconds S]\n");
    return 2;
}
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--audio" && i + 1 < argc)
            options.audio = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc)
            options.seconds = juce::jlimit (0.2, 30.0, juce::String (argv[++i]).getDoubleValue());
        else if (arg.startsWith ("-") || options.outDir != juce::File())
            return usage (("unexpected argument " + arg).toRawUTF8());
        else
            options.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }

    if (options.outDir == juce::File())
        return usage (nullptr);
    if (std::getenv ("DISPLAY") == nullptr)
        return usage ("needs an X display: run it under xvfb-run with a window manager");
    if (! options.outDir.createDirectory())
        return usage ("cannot create the output folder");

    // A private settings and preset folder, and no update check.
    const auto home = juce::File::createTempFile ("window-shots");
    home.createDirectory();
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("TALVOR_NO_UPDATE_CHECK", "1", 1);

    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;

        std::vector<float> signal;
        if (options.audio != juce::File())
        {
            juce::String error;
            if (! readRecording (options.audio, signal, error))
                return usage (error.toRawUTF8());
        }
        else
        {
            signal = syntheticVoice (sampleRate, 8.0);
        }

        // clang-format off
        sorvane::plugin::SorvaneAudioProcessor::setEditorFactory ([] (sorvane::plugin::SorvaneAudioProcessor& p) -> juce::AudioProcessorEditor*
                                                 { return new sorvane::ui::SorvaneAudioProcessorEditor (p); });
        // clang-format on
        sorvane::plugin::SorvaneAudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        seedUserPresets (processor);

        AudioThread audio (processor, std::move (signal));

        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<sorvane::ui::SorvaneAudioProcessorEditor*> (created.get());
        if (editor == nullptr)
            return usage ("the processor made no plug-in window");

        editor->setTopLeftPosition (0, 0);
        // A window without a shadow, which JUCE types as a popup: the window
        // manager then leaves its size alone (it maximises ordinary windows
        // whenever they are raised), and the focus is taken below.
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);

        // Menus close themselves unless this process has the keyboard focus:
        // the window takes it before each menu opens.

        const auto settleMs = (int) (options.seconds * 1000.0);
        juce::Point<int> expectedSize;
        const auto shoot = [&] (const juce::String& name) {
            if (editor->getWidth() != expectedSize.x || editor->getHeight() != expectedSize.y)
            {
                // The window manager changed the size meanwhile: put it back.
                editor->setSize (expectedSize.x, expectedSize.y);
                pump (400);
            }
            const auto area = visibleWindowsArea();
            if (! writePng (compositeScreen (area), options.outDir.getChildFile (name + ".png")))
                ++failures;
        };
        const auto menuShown = [&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* window = desktop.getComponent (i); window != editor && window->isVisible())
                    return true;
            return false;
        };
        const auto resizeTo = [&] (int w, int h) {
            expectedSize = { w, h };
            // A window manager may answer the first map with a size of its own: insist.
            for (int attempt = 0; attempt < 5 && (editor->getWidth() != w || editor->getHeight() != h || attempt == 0); ++attempt)
            {
                editor->setSize (w, h);
                pump (200);
            }
            if (editor->getWidth() != w || editor->getHeight() != h)
            {
                std::fprintf (stderr, "window-shots: the window is %d x %d, not %d x %d (window manager?)\n",
                              editor->getWidth(), editor->getHeight(), w, h);
                ++failures;
            }
        };

        const auto takeFocus = [&] {
            editor->toFront (true);
            for (int waited = 0; waited < 10000 && ! juce::Process::isForegroundProcess(); waited += 50)
            {
                // JUCE asks for the focus with the window's last user time, which
                // the X server ignores when the window manager changed the focus
                // since; xdotool asks with the current time, as a click would.
                if (waited % 500 == 250)
                    focusWithXdotool (*editor);
                pump (50);
            }
            if (! juce::Process::isForegroundProcess())
                std::fprintf (stderr, "window-shots: note: the window has not got the keyboard focus\n");

            resizeTo (1100, 680);
        };
        // Opens a menu from its chip and leaves it open. A menu closes itself at
        // once when this process is not in front, so a try that lost it is
        // repeated after taking the focus again.
        const auto openMenu = [&] (juce::Button& chip, const char* which) {
            for (int attempt = 0; attempt < 4; ++attempt)
            {
                takeFocus();
                chip.triggerClick();
                for (int waited = 0; waited < 3000 && ! menuShown(); waited += 50)
                    pump (50);
                pump (300);
                if (menuShown())
                    return;
                juce::PopupMenu::dismissAllActiveMenus();
                pump (100);
            }
            std::fprintf (stderr, "window-shots: the %s menu did not stay open\n", which);
            ++failures;
        };

        takeFocus();

        // The virtual display starts with its pointer in the middle of the
        // screen, over the window (over the OUTPUT knob at 1100 x 680): park it
        // outside every window, and tell the window so, or the pictures of the
        // window show that knob's tooltip. The tooltip picture brings it back.
        {
            const auto corner = juce::Desktop::getInstance().getDisplays().getTotalBounds (true).getBottomRight()
                                - juce::Point<int> (1, 1);
            juce::Desktop::setMousePosition (corner);
            if (auto* peer = editor->getPeer())
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                        peer->globalToLocal (corner.toFloat()), juce::ModifierKeys(),
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
            pump (200);
        }

        for (const auto& [w, h] : { std::pair { 880, 540 }, std::pair { 1100, 680 }, std::pair { 1485, 918 } })
        {
            resizeTo (w, h);
            pump (settleMs);
            shoot ("window-" + juce::String (w) + "x" + juce::String (h));

            if (w == sorvane::ui::EditorLayout::designWidth)
            {
                // The control bar alone, as the window draws it, for the guide.
                const auto bar = editor->getScreenBounds().withTrimmedTop (sorvane::ui::EditorLayout::compute (w, h).barTop);
                if (! writePng (compositeScreen (bar), options.outDir.getChildFile ("controls.png")))
                    ++failures;
            }
        }

        resizeTo (1100, 680);
        pump (300);

        editor->setDrawerVisible (true);
        pump (settleMs / 2);
        shoot ("drawer-open");

        // Short and wide: the drawer shrinks to stay on the low analyser.
        resizeTo (1485, 540);
        pump (300);
        shoot ("drawer-open-1485x540");
        editor->setDrawerVisible (false);
        resizeTo (1100, 680);

        openMenu (editor->getParts().header.getPresetsChip(), "PRESETS");
        shoot ("presets-menu");
        juce::PopupMenu::dismissAllActiveMenus();
        pump (300);

        openMenu (editor->getParts().commands.getOptionsChip(), "OPTIONS");
        shoot ("options-menu");
        juce::PopupMenu::dismissAllActiveMenus();
        pump (300);

        // "?" opens the sheet, Escape closes it, as a user types them.
        editor->keyPressed (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?'));
        pump (400);
        if (auto* sheet = editor->getParts().shortcuts.getSheet(); sheet == nullptr || ! sheet->isVisible())
        {
            std::fprintf (stderr, "window-shots: the shortcut sheet did not open\n");
            ++failures;
        }
        shoot ("shortcut-sheet");
        editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pump (200);

        takeFocus();
        // The pointer comes to rest on the AMOUNT knob until its tooltip shows.
        // The pointer is moved on the display, and the move is handed to the
        // window as the display would report it (a warped pointer sends none).
        const auto target = editor->getParts().amountKnob.getSlider().getScreenBounds().getCentre();
        for (const auto& at : { target.translated (-60, -30), target.translated (-20, -5), target })
        {
            juce::Desktop::setMousePosition (at);
            if (auto* peer = editor->getPeer())
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                        peer->globalToLocal (at.toFloat()), juce::ModifierKeys(),
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
            pump (60);
        }
        pump (1600);
        if (auto* tip = editor->getParts().tooltipHost.getTooltipWindow(); tip == nullptr)
        {
            std::fprintf (stderr, "window-shots: tooltips are off\n");
            ++failures;
        }
        else if (! tip->isVisible())
        {
            // The hover check needs this process in front; without the focus
            // the same tip is shown at the pointer by hand.
            std::fprintf (stderr, "window-shots: note: the tooltip is shown by hand (the window has no focus)\n");
            tip->displayTip (target, editor->getParts().amountKnob.getSlider().getTooltip());
        }
        shoot ("tooltip");

        editor->removeFromDesktop();
        processor.editorBeingDeleted (editor);
        created.reset();
        processor.releaseResources();
    }

    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
