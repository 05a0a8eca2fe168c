/*
 * Opens an audio input for rendering and checks that its file holds the audio its header promises.
 * openInput refuses folders, missing or empty files, and channel counts or sample rates out of
 * range, then tries each registered format that claims the file. The reader's stream is wrapped in
 * WatchingStream, which records the last read so measurePcm can work out where the sample data
 * sits. FLAC is measured separately by opening the file again through libFLAC. resolvedPath and
 * isSameFile compare two names for the same file, through symbolic links or hard links.
 */
#include "InputCheck.h"

#include <FLAC/stream_decoder.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace sorvane::tools
{
namespace
{
    // Wraps the full path in single quotes, so paths with spaces read clearly in error messages.
    juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

    /** Passes everything through to the file and remembers the last read: where
        it began, how much was asked for and how much came back. */
    class WatchingStream final : public juce::InputStream
    {
    public:
        explicit WatchingStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        // Records the position before reading, so lastStart is the byte offset where this read
        // began.
        int read (void* destination, int maxBytes) override
        {
            lastStart = source->getPosition();
            lastAsked = maxBytes;
            lastGot = source->read (destination, maxBytes);
            return lastGot;
        }

        // Stays at -1 until the first read goes through this stream.
        juce::int64 lastStart = -1;
        int lastAsked = 0, lastGot = 0;

    private:
        std::unique_ptr<juce::InputStream> source;
    };

    /** WAV and AIFF: reads the last promised frame and sees whether the file had it. */
    juce::int64 measurePcm (juce::AudioFormatReader& reader, WatchingStream& stream)
    {
        const juce::int64 promised = reader.lengthInSamples;
        if (promised <= 0)
            return promised;

        juce::AudioBuffer<float> probe ((int) reader.numChannels, 1);
        // Zeroed first, so a read left over from opening the reader cannot pass for this probe.
        stream.lastAsked = stream.lastGot = 0;
        reader.read (&probe, 0, 1, promised - 1, true, reader.numChannels > 1);
        // A read that requested nothing, or got every byte it requested, means the last frame is
        // in the file.
        if (stream.lastAsked <= 0 || stream.lastGot >= stream.lastAsked)
            return promised;

        // That read asked for exactly one frame, at the data's start plus the
        // frames before it.
        const juce::int64 bytesPerFrame = stream.lastAsked;
        // For example, with 1000 frames promised and 4 bytes per frame, a read starting at byte
        // 4040 puts the data at 4040 − 999 × 4 = 44.
        const juce::int64 dataStart = stream.lastStart - (promised - 1) * bytesPerFrame;
        const juce::int64 held = (stream.getTotalLength() - dataStart) / bytesPerFrame;
        // Continuing the example, a 2044-byte file holds (2044 − 44) / 4 = 500 frames. The cap of
        // promised − 1 keeps the result below the promise even when the division rounds up to it.
        return juce::jlimit<juce::int64> (0, promised - 1, held);
    }

    // Owns one libFLAC decoder, which may be null if creation failed. It counts decoded samples
    // through onFrame, which gets this object as its client data.
    struct FlacDecoder
    {
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        juce::int64 decoded = 0;
        ~FlacDecoder()
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        static FLAC__StreamDecoderWriteStatus onFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                       const FLAC__int32* const*, void* self)
        {
            // Adds each decoded frame's block size, in samples per channel, to the running count.
            static_cast<FlacDecoder*> (self)->decoded += frame->header.blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        // Reports nothing, so the count holds only frames that reached onFrame.
        static void onError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

        bool open (const juce::File& file)
        {
            return decoder != nullptr
                   && FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), onFrame, nullptr, onError, this)
                          == FLAC__STREAM_DECODER_INIT_STATUS_OK;
        }
    };

    /** FLAC: a seek to the last promised sample succeeds only when the file holds it. */
    juce::int64 measureFlac (const juce::File& file, juce::int64 promised)
    {
        if (promised <= 0)
            return promised;
        {
            FlacDecoder probe;
            if (! probe.open (file))
                return promised; // the framework's reader opened it; leave the verdict to it
            // Seeking to index promised − 1, the last promised sample.
            if (FLAC__stream_decoder_seek_absolute (probe.decoder, (FLAC__uint64) (promised - 1)))
                return promised;
        }
        // The probe's scope has closed, so its decoder is deleted before a second, fresh decoder
        // counts from the start.
        FlacDecoder counter;
        if (! counter.open (file))
            return 0;
        FLAC__stream_decoder_process_until_end_of_stream (counter.decoder);
        // Capped at promised − 1, so a file whose seek failed always reads as short.
        return juce::jlimit<juce::int64> (0, promised - 1, counter.decoded);
    }

    juce::String seconds (juce::int64 samples, double rate)
    {
        // Three decimals: 96000 samples at 48000 Hz give "2.000 s (96000 samples)".
        return juce::String ((double) samples / rate, 3) + " s (" + juce::String (samples) + " samples)";
    }
} // namespace

bool openInput (juce::AudioFormatManager& formats, const juce::File& file, OpenedInput& out, juce::String& error)
{
    if (file.isDirectory())
    {
        error = "cannot read " + quoted (file) + ": it is a folder";
        return false;
    }
    if (! file.existsAsFile())
    {
        error = "cannot read " + quoted (file) + ": no such file";
        return false;
    }
    if (file.getSize() == 0)
    {
        error = "cannot read " + quoted (file) + ": the file is empty";
        return false;
    }

    WatchingStream* watched = nullptr;
    juce::AudioFormat* format = nullptr;
    // The loop stops at the first format whose reader opens. Only formats that claim the file by
    // its name are tried.
    for (int i = 0; i < formats.getNumKnownFormats() && out.reader == nullptr; ++i)
    {
        auto* candidate = formats.getKnownFormat (i);
        if (! candidate->canHandleFile (file))
            continue;
        auto source = std::make_unique<juce::FileInputStream> (file);
        if (source->failedToOpen())
        {
            error = "cannot read " + quoted (file) + ": " + source->getStatus().getErrorMessage();
            return false;
        }
        auto stream = std::make_unique<WatchingStream> (std::move (source));
        // With false, a failed open leaves the stream with this loop, and the unique_ptr frees it
        // at the end of the iteration.
        out.reader.reset (candidate->createReaderFor (stream.get(), false));
        if (out.reader != nullptr)
        {
            watched = stream.release(); // the reader owns it now
            format = candidate;
        }
    }

    if (out.reader == nullptr)
    {
        error = "cannot read " + quoted (file) + ": not an audio file this tool can decode (WAV, FLAC, AIFF, Ogg Vorbis)";
        return false;
    }
    const auto& reader = *out.reader;
    if (reader.numChannels < 1 || reader.numChannels > 2)
    {
        error = "cannot render " + quoted (file) + ": it has " + juce::String (reader.numChannels)
                + " channels; only mono and stereo files are supported";
        return false;
    }
    if (reader.sampleRate < 8000.0 || reader.sampleRate > 384000.0)
    {
        error = "cannot render " + quoted (file) + ": unsupported sample rate " + juce::String (reader.sampleRate);
        return false;
    }

    // A negative length becomes 0. Formats that are not measured below, such as Ogg Vorbis, keep
    // present equal to promised.
    out.promisedSamples = out.presentSamples = std::max<juce::int64> (0, reader.lengthInSamples);
    if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr || dynamic_cast<juce::AiffAudioFormat*> (format) != nullptr)
        out.presentSamples = measurePcm (*out.reader, *watched);
    else if (dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr)
        out.presentSamples = measureFlac (file, out.promisedSamples);
    return true;
}

juce::String describeShortInput (const juce::File& file, const OpenedInput& input)
{
    // Falls back to 48000 Hz only when no reader is open, to avoid dividing by a missing rate.
    const double rate = input.reader != nullptr ? input.reader->sampleRate : 48000.0;
    return "cannot render " + quoted (file) + ": it is cut short, holding " + seconds (input.presentSamples, rate)
           + " of the " + seconds (input.promisedSamples, rate) + " its header promises (--accept-short renders what is there)";
}

juce::String resolvedPath (const juce::File& file)
{
    char buffer[PATH_MAX];
    // realpath resolves every link, "." and "..", but only for a path that exists.
    if (realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::String::fromUTF8 (buffer);
    // When the file does not exist yet, the parent folder is resolved instead and the name is
    // appended.
    if (realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::File (juce::String::fromUTF8 (buffer)).getChildFile (file.getFileName()).getFullPathName();
    return file.getFullPathName();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (resolvedPath (a) == resolvedPath (b))
        return true;
    struct stat sa
    {
    }, sb {};
    // Equal device and inode numbers mean the same file through hard links. If either stat fails,
    // for example for a missing file, the answer is false.
    return stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace sorvane::tools
