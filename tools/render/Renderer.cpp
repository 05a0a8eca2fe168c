#include "Renderer.h"

#include "tools/render/InputCheck.h"

#include "plugin/PluginProcessor.h"
#include "talvor/presets/PresetStore.h"

#include <chrono>

namespace sorvane::tools
{
namespace
{
    juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

    /** Why a file cannot be written into the folder it names, or empty when it can. */
    juce::String folderProblem (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();
        if (folder.isDirectory())
            return {};
        for (auto f = folder; f != f.getParentDirectory(); f = f.getParentDirectory())
            if (f.existsAsFile())
                return "'" + f.getFullPathName() + "' is a file, not a folder";
        return "the folder does not exist";
    }

    /** Feeds silence past the end of the input (the output is already complete)
        until a running ess has ended, then adds the pending one when it lasted
        long enough to have been published. Esses published earlier are left
        exactly as they were. */
    void collectHeldEsses (sorvane::plugin::SorvaneAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int processChannels,
                           int blockSize, double sampleRate, EventCollector& collector)
    {
        juce::MidiBuffer midi;
        const int maxBlocks = (int) std::ceil (sampleRate / blockSize); // an ess ends 12 ms into silence; a second is ample
        for (int i = 0; i < maxBlocks && processor.getHeldEvents().running; ++i)
        {
            juce::AudioBuffer<float> silence (buffer.getArrayOfWritePointers(), processChannels, blockSize);
            silence.clear();
            processor.processBlock (silence, midi);
            collector.poll();
        }
        const auto held = processor.getHeldEvents();
        if (held.hasPending && engine::EssEventTracker::lastsLongEnough (held.pending))
            collector.addHeld (held.pending);
    }

    int chooseBitDepth (juce::AudioFormat& format, const juce::AudioFormatReader& reader)
    {
        const int wanted = reader.usesFloatingPointData ? 32 : (int) reader.bitsPerSample;
        const auto depths = format.getPossibleBitDepths();
        if (depths.contains (wanted))
            return wanted;
        int best = depths.isEmpty() ? 16 : depths[0];
        for (int d : depths)
            if (d <= wanted && d > best)
                best = d;
        return best;
    }

    /** Tries the file's own channel layout first; a stereo-only plug-in gets the mono file on both sides. */
    int configureLayout (juce::AudioProcessor& processor, int fileChannels)
    {
        const auto set = fileChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (processor.setBusesLayout (layout))
            return fileChannels;
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        processor.setBusesLayout (layout);
        return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    }
} // namespace

void EventCollector::poll()
{
    reader.poll ([this] (const engine::PublishedEvent& e) { collected.push_back (e.event); });
}

juce::String EventCollector::toCsv() const
{
    // peak_depth_db stays the detector's wish, as files written before hold it;
    // commanded_depth_db, at the end, is what the ride actually did.
    juce::String csv ("start_s,end_s,active_s,peak_confidence,peak_depth_db,centroid_mean_hz,centroid_spread_hz,transient,"
                      "commanded_depth_db\n");
    for (const auto& e : collected)
    {
        csv << juce::String (e.startTime, 4) << ',' << juce::String (e.endTime, 4) << ',' << juce::String (e.activeSeconds, 4)
            << ',' << juce::String (e.peakConfidence, 3) << ',' << juce::String (e.peakDepthDb, 2) << ','
            << juce::String (e.centroidMeanHz, 1) << ',' << juce::String (e.centroidSpreadHz, 1) << ','
            << (e.transient ? "1" : "0") << ',' << juce::String (e.peakCommandedDb, 2) << '\n';
    }
    return csv;
}

bool writeTextFile (const juce::File& file, const juce::String& text, juce::String& error)
{
    if (! file.getParentDirectory().isDirectory())
    {
        error = "cannot write " + quoted (file) + ": the folder does not exist";
        return false;
    }
    if (! talvor::presets::writeTextFileAtomic (file.getFullPathName().toStdString(), text.toStdString()))
    {
        error = "cannot write " + quoted (file);
        return false;
    }
    return true;
}

float EventCollector::deepestCutDb() const noexcept
{
    float deepest = 0.0f;
    for (const auto& e : collected)
        deepest = std::max (deepest, e.peakCommandedDb);
    return deepest;
}

RenderReport renderFile (juce::AudioProcessor& processor, const RenderJob& job, EventCollector* collector)
{
    RenderReport report;
    if (isSameFile (job.input, job.output))
    {
        report.error = "cannot write " + quoted (job.output) + ": it is the input file (originals are never overwritten)";
        return report;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    OpenedInput input;
    if (! openInput (formats, job.input, input, report.error))
        return report;
    if (input.isShort() && ! job.acceptShort)
    {
        report.error = describeShortInput (job.input, input);
        return report;
    }
    auto& reader = *input.reader;

    auto* outputFormat = formats.findFormatForFileExtension (job.output.getFileExtension());
    if (outputFormat == nullptr || ! outputFormat->canHandleFile (job.output))
    {
        report.error = "cannot write " + quoted (job.output) + ": use a .wav, .flac, .aiff or .ogg name";
        return report;
    }
    if (const auto problem = folderProblem (job.output); problem.isNotEmpty())
    {
        report.error = "cannot write " + quoted (job.output) + ": " + problem;
        return report;
    }
    if (job.output.isDirectory())
    {
        report.error = "cannot write " + quoted (job.output) + ": it is a folder";
        return report;
    }

    const int fileChannels = (int) reader.numChannels;
    const double sampleRate = reader.sampleRate;
    const juce::int64 length = input.presentSamples;
    const int blockSize = juce::jlimit (1, 65536, job.blockSize);

    // Everything is written to a hidden temporary file first: a failed or
    // interrupted render never leaves a partial file under the output's name.
    // (Declared before the writer, so the writer is closed before it is removed.)
    juce::TemporaryFile temp (job.output, juce::TemporaryFile::useHiddenFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    const int bitDepth = chooseBitDepth (*outputFormat, reader);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (stream->failedToOpen())
        {
            report.error = "cannot write " + quoted (job.output) + ": " + stream->getStatus().getErrorMessage();
            return report;
        }
        writer.reset (outputFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) fileChannels, bitDepth, {}, 0));
        if (writer == nullptr)
        {
            report.error = "cannot write " + quoted (job.output) + ": the format cannot hold this audio";
            return report;
        }
        stream.release(); // the writer owns it now
    }

    // 16 bits or fewer: rounded (and dithered) here, so the writer's own
    // truncation to its bit depth changes nothing.
    std::vector<SampleQuantiser> quantisers;
    std::vector<int> quantised;
    if (SampleQuantiser::handles (bitDepth, writer->isFloatingPoint()))
    {
        for (int ch = 0; ch < fileChannels; ++ch)
            quantisers.emplace_back (bitDepth, job.dither, ch);
        quantised.resize ((size_t) (fileChannels * blockSize));
    }

    const int processChannels = configureLayout (processor, fileChannels);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (std::max (processChannels, fileChannels), blockSize);
    juce::MidiBuffer midi;

    // A plug-in binary picks up its parameters inside its process call (LV2),
    // and may report a latency change later, from its own message thread. So:
    // one silent block to deliver the parameters, a fresh prepare (where a
    // plug-in states the latency of its current settings), another silent
    // block for formats that report latency from their process call, and a
    // moment for messages, before the latency is read and anything is timed.
    if (job.warmUp)
    {
        auto silentBlock = [&] {
            buffer.clear();
            juce::AudioBuffer<float> warmUp (buffer.getArrayOfWritePointers(), processChannels, blockSize);
            processor.processBlock (warmUp, midi);
        };
        silentBlock();
        processor.releaseResources();
        processor.prepareToPlay (sampleRate, blockSize);
        silentBlock();
        if (auto* messages = juce::MessageManager::getInstanceWithoutCreating(); messages != nullptr && messages->isThisTheMessageThread())
            messages->runDispatchLoopUntil (20);
        silentBlock();
    }
    const int latency = std::max (0, processor.getLatencySamples());
    report.latencySamples = latency;

    const juce::int64 total = length + latency;
    juce::int64 done = 0, written = 0;
    double processSeconds = 0.0;
    bool writeFailed = false;

    auto write = [&] (const float* const* channels, int n) -> bool {
        if (quantisers.empty())
            return writer->writeFromFloatArrays (channels, fileChannels, n);
        const int* lines[3] = {};
        for (int ch = 0; ch < fileChannels; ++ch)
        {
            int* line = quantised.data() + (size_t) (ch * blockSize);
            quantisers[(size_t) ch].quantise (channels[ch], line, n);
            lines[ch] = line;
        }
        return writer->write (lines, n);
    };

    while (done < total && ! writeFailed)
    {
        if (job.cancel != nullptr && job.cancel->load (std::memory_order_relaxed))
        {
            report.cancelled = true;
            report.error = "interrupted: " + quoted (job.output) + " not written";
            processor.releaseResources();
            return report;
        }

        const int n = (int) std::min<juce::int64> (blockSize, total - done);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), std::max (processChannels, fileChannels), n);
        block.clear();
        const juce::int64 toRead = std::clamp<juce::int64> (length - done, 0, n);
        if (toRead > 0)
            reader.read (&block, 0, (int) toRead, done, true, fileChannels > 1);
        if (fileChannels == 1 && processChannels > 1)
            block.copyFrom (1, 0, block, 0, 0, n);

        juce::AudioBuffer<float> processBuffer (block.getArrayOfWritePointers(), processChannels, n);
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (processBuffer, midi);
        processSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        if (collector != nullptr)
            collector->poll();

        // The first `latency` output samples precede the input: drop them.
        const int skip = (int) std::clamp<juce::int64> (latency - done, 0, n);
        const int keep = (int) std::min<juce::int64> (n - skip, length - written);
        if (keep > 0)
        {
            const float* channels[2] = { block.getReadPointer (0, skip), block.getReadPointer (fileChannels > 1 ? 1 : 0, skip) };
            writeFailed = ! write (channels, keep);
            written += keep;
        }
        done += n;

        if (job.progress)
            job.progress ((double) done / (double) std::max<juce::int64> (1, total), (double) std::min (done, length) / sampleRate);
    }

    if (collector != nullptr && ! writeFailed)
        if (auto* ours = dynamic_cast<sorvane::plugin::SorvaneAudioProcessor*> (&processor))
            collectHeldEsses (*ours, buffer, processChannels, blockSize, sampleRate, *collector);

    processor.releaseResources();
    writer.reset(); // flushes and closes the temporary file

    if (writeFailed)
    {
        report.error = "cannot write " + quoted (job.output) + ": writing failed (disk full?)";
        return report;
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        report.error = "cannot write " + quoted (job.output) + ": could not move the finished file into place";
        return report;
    }

    if (input.isShort())
        report.note = quoted (job.input) + " is cut short: rendered the " + juce::String ((double) length / sampleRate, 3)
                      + " s it holds of the " + juce::String ((double) input.promisedSamples / sampleRate, 3)
                      + " s its header promises";
    report.samples = length;
    report.promisedSamples = input.promisedSamples;
    report.sampleRate = sampleRate;
    report.channels = fileChannels;
    report.processSeconds = processSeconds;
    return report;
}

} // namespace sorvane::tools
