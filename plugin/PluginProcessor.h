#pragma once

#include "engine/AudioHistory.h"
#include "engine/EventTelemetry.h"
#include "engine/SorvaneEngine.h"
#include "params/Parameters.h"
#include "plugin/DisplayTap.h"
#include "plugin/ListenerRelay.h"
#include "plugin/OutputStage.h"
#include "talvor/presets/ShownPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>
#include <vector>

namespace sorvane::plugin
{

/** The host-facing de-esser.

    Audio thread: processBlock only. It reads raw parameter values, writes its
    own state and the lock-free channels below (meters, display taps, event
    telemetry, audio history), takes no lock but the engine's uncontended shelf
    locks, and never allocates. Message thread: construction, the editor, the
    asynchronous latency report, usually the state calls.

    The editor sees the audio thread's channels only through read-only views:
    const meters, telemetry and history, and display-tap readers. */
class SorvaneAudioProcessor final : public juce::AudioProcessor,
                                    private juce::AudioProcessorValueTreeState::Listener,
                                    private juce::AsyncUpdater
{
public:
    static constexpr int latencySamplesPrecise = sorvane::engine::Stft::latencySamples;
    static constexpr int minDryBufferSamples = 65536;

    /** Mono audio streams to the editor's analyser (input and output). */
    using DisplayTap = sorvane::plugin::DisplayTap;

    /** Values overwritten once per block; readers poll them. */
    struct Meters
    {
        std::atomic<float> commandedDb { 0.0f };
        std::atomic<float> confidence { 0.0f };
        std::atomic<float> thresholdDb { -120.0f };
        std::atomic<float> overDb { -120.0f };
        std::atomic<float> inputPeakDb { -100.0f };
        std::atomic<float> outputPeakDb { -100.0f };
        std::atomic<double> elapsedSeconds { 0.0 };
    };

    /** Makes the plug-in window. The plug-in entry installs one (the processor
        library never links the editor's); without one, JUCE's generic editor. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (SorvaneAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    SorvaneAudioProcessor();
    ~SorvaneAudioProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "Sorvane De-Esser"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.05; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    /** The "bypass" parameter, except in the LV2 plug-in: JUCE's LV2 wrapper
        writes its enable port into the host's bypass parameter every block,
        which would undo a host setting the "Bypass" property. There the enable
        port reaches processBlockBypassed instead, and both bypass. */
    juce::AudioProcessorParameter* getBypassParameter() const override;
    /** The host's own bypass switch (LV2's enable port): the same gain-matched,
        latency-aligned bypass as the "bypass" parameter. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Processor listeners live in a relay that JUCE's own list holds once, so
        any editor may add and remove them while a host automates parameters
        on the audio thread (see ListenerRelay). */
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // A/B slots
    void abSwitchTo (bool toA);
    void copyLiveToOther();
    bool isLiveSlotA() const noexcept { return liveSlotIsA.load(); }
    /** A deep copy of the other slot's tree (invalid when that slot is empty). */
    juce::ValueTree copyOtherSlot() const;

    // Shown preset and restores
    talvor::presets::ShownPreset& shownPreset() noexcept { return shown; }
    const talvor::presets::ShownPreset& shownPreset() const noexcept { return shown; }
    int getRestoreCount() const noexcept { return restoreCount.load(); }

    // Parameters and calibration
    /** The parameter tree (named apart from AudioProcessor::getParameters, the flat list hosts see). */
    juce::AudioProcessorValueTreeState& parameterState() noexcept { return parameters; }
    float getRefCalDb() const noexcept { return refCalDb.load(); }
    void setRefCalDb (float db) noexcept { refCalDb.store (db); }
    bool isLegacyTiming() const noexcept { return legacyTiming.load(); }

    // The channels from the audio thread, read-only (the editor's view)
    const Meters& getMeters() const noexcept { return meters; }
    /** The time-aligned input (the mean of the dry channels after the latency delay). One reader only. */
    DisplayTap::Reader getInputTap() noexcept { return inputTap.reader(); }
    /** The processed signal before trim, bypass and listen. One reader only. */
    DisplayTap::Reader getOutputTap() noexcept { return outputTap.reader(); }
    const sorvane::engine::EventTelemetry& getEventTelemetry() const noexcept { return telemetry; }
    const sorvane::engine::AudioHistory& getAudioHistory() const noexcept { return history; }

    /** The esses the detector holds back from the event ring: the finished one
        waiting for a possible follow-up (pending), and the one still running.
        Offline use only, never while a host plays: it reads the audio thread's
        own state without synchronisation, so call it from the thread that calls
        processBlock, between blocks (the offline renderer does, at the end of a file). */
    struct HeldEvents
    {
        bool hasPending = false;
        sorvane::engine::EssEvent pending;
        bool running = false;
        sorvane::engine::EssEvent current;
    };
    HeldEvents getHeldEvents() const noexcept;

    /** Digital silence (+0 in every sample) skips the work that would only
        compute zeros: the engine's silent frames, and once every transform,
        filter and delay line holds only zeros, all of a silent block's
        per-sample work. Off, every sample runs in full; the output, the esses,
        the meters and what the editor and LEARN are sent are the same, which
        the tests hold it to. On by default; call between blocks. */
    void setSkipsSilence (bool shouldSkip) noexcept;

    /** For tests: how many chunks of silence rested (needed no rendering) since prepare. */
    uint64_t restedChunksForTest() const noexcept { return restedChunks; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    int latencyForCurrentMode() const noexcept;

    void copySettingsToEngine() noexcept;
    bool processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, int listen,
                          bool inputIsSilent) noexcept;
    bool renderChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, bool wantRemoved,
                      bool inputIsSilent) noexcept;

    ListenerRelay listenerRelay;
    juce::AudioProcessorValueTreeState parameters;
    juce::AudioParameterBool* bypassParameter = nullptr;

    struct RawParameters
    {
        std::atomic<float>* output = nullptr;
        std::atomic<float>* bypass = nullptr;
        std::atomic<float>* bandLo = nullptr;
        std::atomic<float>* bandHi = nullptr;
        std::atomic<float>* sensitivity = nullptr;
        std::atomic<float>* thresholdMode = nullptr;
        std::atomic<float>* thresholdOffset = nullptr;
        std::atomic<float>* absThreshold = nullptr;
        std::atomic<float>* amount = nullptr;
        std::atomic<float>* range = nullptr;
        std::atomic<float>* style = nullptr;
        std::atomic<float>* latencyMode = nullptr;
        std::atomic<float>* stereoMode = nullptr;
        std::atomic<float>* channelLink = nullptr;
        std::atomic<float>* speed = nullptr;
        std::atomic<float>* attackTrim = nullptr;
        std::atomic<float>* releaseTrim = nullptr;
        std::atomic<float>* listen = nullptr;
    } raw;

    sorvane::engine::SorvaneEngine engine;

    static constexpr int chunkSize = sorvane::engine::SorvaneEngine::chunkSize;
    static constexpr int delayLength = latencySamplesPrecise;
    std::array<float, chunkSize> detectorFeed {}, processedComponent {}, otherComponent {}, componentCorrection {};
    std::array<float, delayLength> componentDelay {};
    int componentDelayIndex = 0;

    // A sub-block's input as it arrived, and the removed-signal correction the
    // render paths leave for the Removed audition.
    juce::AudioBuffer<float> dryBuffer, correctionBuffer;
    // Two mono signals with their own buffers, so neither can reach the wrong
    // reader: the processed signal (the output tap) and the latency-aligned dry
    // signal (the input tap and the audio history).
    std::vector<float> processedMono, alignedDryMono;
    sorvane::plugin::OutputStage outputStage;

    std::atomic<float> refCalDb { 0.0f };
    const float rideFloorDb = -10.0f;
    std::atomic<bool> legacyTiming { false };

    std::atomic<bool> liveSlotIsA { true };
    juce::ValueTree abOther;
    juce::CriticalSection abLock;
    talvor::presets::ShownPreset shown;
    std::atomic<int> restoreCount { 0 };

    bool hostBypassed = false; // audio thread: inside processBlockBypassed

    Meters meters;
    DisplayTap inputTap, outputTap;
    sorvane::engine::EventTelemetry telemetry;
    sorvane::engine::AudioHistory history;

    double sampleRate = 48000.0;
    uint64_t samplesSincePrepare = 0;

    bool skipsSilence = true;
    bool componentDelayIsZero = false;                                                   // a silent block's: the mid/side delay holds only +0
    float outputDbSeen = std::numeric_limits<float>::quiet_NaN(), outputGainSeen = 1.0f; // the trim, and its gain
    uint64_t restedChunks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessor)
};
} // namespace sorvane::plugin
