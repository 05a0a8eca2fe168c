#pragma once

#include "engine/AudioHistory.h"
#include "engine/EventTelemetry.h"
#include "engine/SorvaneEngine.h"
#include "plugin/ListenerRelay.h"
#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

/** The host-facing de-esser.

    Audio thread: processBlock only. It reads raw parameter values, writes its
    own state and the lock-free channels below (meters, display taps, event
    telemetry, audio history), takes no lock but the engine's uncontended shelf
    locks, and never allocates. Message thread: construction, the editor, the
    asynchronous latency report, usually the state calls. */
class SorvaneAudioProcessor final : public juce::AudioProcessor,
                                    private juce::AudioProcessorValueTreeState::Listener,
                                    private juce::AsyncUpdater
{
public:
    static constexpr int latencySamplesPrecise = sorvane::engine::Stft::latencySamples;
    static constexpr int minDryBufferSamples = 65536;

    /** Single-producer, single-consumer mono audio stream to the editor. The
        producer writes what fits and drops the rest; it never waits. */
    class DisplayTap
    {
    public:
        static constexpr int capacity = 16384;

        DisplayTap();
        void write (const float* samples, int numSamples) noexcept;
        /** Reader side: copies up to maxSamples; returns how many. */
        int read (float* dest, int maxSamples) noexcept;
        int getNumReady() const noexcept { return fifo.getNumReady(); }

    private:
        juce::AbstractFifo fifo { capacity };
        std::vector<float> buffer;
    };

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

    /** Which preset name the editor shows; both members only under shownLock. */
    struct ShownPreset
    {
        juce::SpinLock shownLock;
        int shownFactoryIndex = -1;        // 0..23 a factory row, -1 none
        juce::String shownUserPreset;      // a user preset's name, empty for none
    };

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
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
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
    ShownPreset& shownPreset() noexcept { return shown; }
    int getRestoreCount() const noexcept { return restoreCount.load(); }

    // Parameters and calibration
    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    float getRefCalDb() const noexcept { return refCalDb.load(); }
    void setRefCalDb (float db) noexcept { refCalDb.store (db); }
    bool isLegacyTiming() const noexcept { return legacyTiming.load(); }

    // Published channels (Part of the editor's read-only view)
    const Meters& getMeters() const noexcept { return meters; }
    DisplayTap& getInputTap() noexcept { return inputTap; }
    DisplayTap& getOutputTap() noexcept { return outputTap; }
    const sorvane::engine::EventTelemetry& getEventTelemetry() const noexcept { return telemetry; }
    const sorvane::engine::AudioHistory& getAudioHistory() const noexcept { return history; }

    // For tests and tools
    const sorvane::engine::SorvaneEngine& getEngine() const noexcept { return engine; }

private:
    /** Linear ramp: a new target restarts from the current value over the full length. */
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int remaining = 0, length = 0;

        void jumpTo (float value) noexcept;
        void setTarget (float value) noexcept;
        /** The next n values of the ramp, one per sample. */
        void fill (float* dest, int n) noexcept;
    };

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    int latencyForCurrentMode() const noexcept;

    void copySettingsToEngine() noexcept;
    void processSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, int listen) noexcept;
    void renderChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, bool wantRemoved) noexcept;
    void runOutputStage (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, int listen) noexcept;

    sorvane::ListenerRelay listenerRelay;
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

    Ramp outputGain, wetAmount, matchGain;

    static constexpr int chunkSize = sorvane::engine::SorvaneEngine::chunkSize;
    static constexpr int delayLength = latencySamplesPrecise;
    std::array<float, chunkSize> detectorFeed {}, processedComponent {}, otherComponent {}, componentCorrection {};
    std::array<float, delayLength> componentDelay {};
    int componentDelayIndex = 0;

    juce::AudioBuffer<float> dryBuffer, correctionBuffer;
    std::vector<float> monoMix;
    std::array<std::array<float, delayLength>, 2> dryDelay {};
    int dryDelayIndex = 0;

    // Listen filters, each instance running both channels: low-pass and high-pass
    // at the lower band edge, low-pass and high-pass at the upper one.
    enum ListenFilter { lowEdgeLowPass, lowEdgeHighPass, highEdgeLowPass, highEdgeHighPass, numListenFilters };
    std::array<juce::dsp::LinkwitzRileyFilter<float>, numListenFilters> listenFilters;

    double dryMeanSquare = 1e-12, outputMeanSquare = 1e-12, loudnessCoefficient = 0.0;
    double blockDrySum = 0.0, blockOutputSum = 0.0;

    std::atomic<float> refCalDb { 0.0f };
    const float rideFloorDb = -10.0f;
    std::atomic<bool> legacyTiming { false };

    std::atomic<bool> liveSlotIsA { true };
    juce::ValueTree abOther;
    juce::CriticalSection abLock;
    ShownPreset shown;
    std::atomic<int> restoreCount { 0 };

    Meters meters;
    DisplayTap inputTap, outputTap;
    sorvane::engine::EventTelemetry telemetry;
    sorvane::engine::AudioHistory history;

    double sampleRate = 48000.0;
    uint64_t samplesSincePrepare = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessor)
};
