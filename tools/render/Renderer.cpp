#include "Renderer.h"

#include "presets/PresetStore.h"

#include <chrono>

namespace sorvane::tools
{
namespace
{
    juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

    std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                         juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "cannot read " + quoted (file) + ": no such file";
            return nullptr;
        }
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
        {
            error = "cannot read " + quoted (file) + ": not an audio file this tool can decode (WAV, FLAC, AIFF, Ogg Vorbis)";
            return nullptr;
        }
        if (reader->numChannels < 1 || reader->numChannels > 2)
        {
            error = "cannot render " + quoted (file) + ": it has " + juce::String (reader->numChannels)
                    + " channels; only mono and stereo files are supported";
            return nullptr;
        }
        if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        {
            error = "cannot render " + quoted (file) + ": unsupported sample rate " + juce::String (reader->sampleRate);
            return nullptr;
        }
        return reader;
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
    juce::String csv ("start_s,end_s,active_s,peak_confidence,peak_depth_db,centroid_mean_hz,centroid_spread_hz,transient\n");
    for (const auto& e : collected)
    {
        csv << juce::String (e.startTime, 4) << ',' << juce::String (e.endTime, 4) << ',' << juce::String (e.activeSeconds, 4)
            << ',' << juce::String (e.peakConfidence, 3) << ',' << juce::String (e.peakDepthDb, 2) << ','
            << juce::String (e.centroidMeanHz, 1) << ',' << juce::String (e.centroidSpreadHz, 1) << ','
            << (e.transient ? "1" : "0") << '\n';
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

RenderReport renderFile (juce::AudioProcessor& processor, const RenderJob& job, EventCollector* collector)
{
    RenderReport report;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto reader = openReader (formats, job.input, report.error);
    if (reader == nullptr)
        return report;

    auto* outputFormat = formats.findFormatForFileExtension (job.output.getFileExtension());
    if (outputFormat == nullptr || ! outputFormat->canHandleFile (job.output))
    {
        report.error = "cannot write " + quoted (job.output) + ": use a .wav, .flac, .aiff or .ogg name";
        return report;
    }
    if (! job.output.getParentDirectory().isDirectory())
    {
        report.error = "cannot write " + quoted (job.output) + ": the folder does not exist";
        return report;
    }
    if (job.output.isDirectory())
    {
        report.error = "cannot write " + quoted (job.output) + ": it is a folder";
        return report;
    }

    const int fileChannels = (int) reader->numChannels;
    const double sampleRate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;
    const int blockSize = juce::jlimit (1, 65536, job.blockSize);

    // Everything is written to a hidden temporary file first: a failed or
    // interrupted render never leaves a partial file under the output's name.
    juce::TemporaryFile temp (job.output, juce::TemporaryFile::useHiddenFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (stream->failedToOpen())
        {
            report.error = "cannot write " + quoted (job.output) + ": " + stream->getStatus().getErrorMessage();
            return report;
        }
        writer.reset (outputFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) fileChannels,
                                                     chooseBitDepth (*outputFormat, *reader), {}, 0));
        if (writer == nullptr)
        {
            report.error = "cannot write " + quoted (job.output) + ": the format cannot hold this audio";
            return report;
        }
        stream.release();  // the writer owns it now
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
        auto silentBlock = [&]
        {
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

    while (done < total && ! writeFailed)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - done);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), std::max (processChannels, fileChannels), n);
        block.clear();
        const juce::int64 toRead = std::clamp<juce::int64> (length - done, 0, n);
        if (toRead > 0)
            reader->read (&block, 0, (int) toRead, done, true, fileChannels > 1);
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
            writeFailed = ! writer->writeFromFloatArrays (channels, fileChannels, keep);
            written += keep;
        }
        done += n;

        if (job.progress)
            job.progress ((double) done / (double) std::max<juce::int64> (1, total));
    }

    processor.releaseResources();
    writer.reset();  // flushes and closes the temporary file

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

    report.samples = length;
    report.sampleRate = sampleRate;
    report.channels = fileChannels;
    report.processSeconds = processSeconds;
    return report;
}

} // namespace sorvane::tools
