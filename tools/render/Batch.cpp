/*
 * Plans and runs a batch render. planBatch expands folders into audio files and keeps each input
 * once by its resolved path. It names every output and refuses any output that would land on an
 * input or on another item's output. runBatch renders the items on worker threads, one processor
 * per worker, while the calling message thread runs each worker's settings step and reports
 * finished files through a shared Handoff guarded by one mutex. Workers take positions from an
 * atomic counter over an order sorted by input size, store each result in its own slot and queue
 * its index. summaryTable and summaryCsv pair items and results index for index.
 */
#include "Batch.h"

#include "tools/render/InputCheck.h"
#include "tools/render/Settings.h"

#include "plugin/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace sorvane::tools
{
namespace
{
    juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

    // Matched without regard to case in audioFilesIn, so ".WAV" counts too; the leading dot
    // matches the form getFileExtension returns.
    const juce::StringArray audioExtensions { ".wav", ".flac", ".aif", ".aiff", ".ogg" };

    /** A file by device and inode: two names of one file compare equal. */
    std::pair<dev_t, ino_t> identity (const juce::File& file)
    {
        // A failed stat, such as for an output not written yet, gives {0, 0}. Callers treat an
        // inode of 0 as unknown and never match it.
        struct stat s
        {};
        if (stat (file.getFullPathName().toRawUTF8(), &s) != 0)
            return { 0, 0 };
        return { s.st_dev, s.st_ino };
    }

    /** What the workers hand to the message thread, and what it hands back:
        settings steps to run there (the worker waits for each), finished
        files, and the workers' ends. One lock; the message thread sleeps on
        `wake` until there is something for it, so a hand-off costs
        microseconds, not a polling interval. */
    struct Handoff
    {
        // A Task lives on the stack of the worker that queued it. Its pointer in `tasks` stays
        // valid because that worker does not return until the message thread has set `done` under
        // the lock.
        struct Task
        {
            const std::function<void()>* run = nullptr;
            bool done = false;
        };

        std::mutex lock;
        // `wake` is for the message thread: new tasks, finished files or a worker ending.
        // `taskDone` is for the workers blocked on their own tasks.
        std::condition_variable wake, taskDone;
        std::vector<Task*> tasks;
        std::vector<size_t> finished; // indices whose results are complete, not yet reported
        // Each worker counts this down as it exits; runBatch's loop ends once it reaches 0.
        int running = 0;              // workers still going

        /** From a worker: runs f on the message thread and waits for it. */
        void runOnMessageThread (const std::function<void()>& f)
        {
            Task task { &f };
            // The push and the wait share one lock, and the wait releases it, so the message
            // thread cannot mark the task done before this worker waits. The predicate also
            // ignores spurious wake-ups and notify_all calls meant for other workers' tasks.
            std::unique_lock<std::mutex> held (lock);
            tasks.push_back (&task);
            wake.notify_one();
            taskDone.wait (held, [&task] { return task.done; });
        }
    };

    BatchFileResult failure (juce::String message)
    {
        BatchFileResult result;
        result.status = BatchFileResult::Status::failed;
        result.message = std::move (message);
        return result;
    }

    /** One file on a worker thread. */
    BatchFileResult renderItem (const BatchItem& item, sorvane::plugin::SorvaneAudioProcessor& processor, const BatchSetup& setup,
                                Handoff& handoff, std::atomic<double>& secondsDone)
    {
        // A refused item fails here without touching the processor or the message thread.
        if (item.refusal.isNotEmpty())
            return failure (item.refusal);

        // The settings go in on the message thread, where the parameter tree lives.
        juce::String note, error;
        bool configured = true;
        // `configured` stays true when there is no configure step. The lambda captures locals by
        // reference; they still exist because runOnMessageThread blocks until it has run.
        if (setup.configure)
            handoff.runOnMessageThread ([&] { configured = setup.configure (processor, item, note, error); });
        if (! configured)
            return failure (error);

        // The collector gathers the processor's event telemetry during the render; its events give
        // the ess count, the deepest cut and the per-file CSV below.
        EventCollector collector (processor.getEventTelemetry());
        // This copies the shared job and fills in this file's paths. The progress callback stores
        // the seconds rendered so far in this worker's slot, which the message thread adds into
        // the running total.
        RenderJob job = setup.job;
        job.input = item.input;
        job.output = item.output;
        job.cancel = setup.cancel;
        job.progress = [&secondsDone] (double, double seconds) { secondsDone.store (seconds, std::memory_order_relaxed); };
        const auto report = renderFile (processor, job, &collector);

        BatchFileResult result;
        // Cancellation is checked before the error, so a stopped render counts as interrupted, not
        // failed.
        if (report.cancelled)
        {
            result.status = BatchFileResult::Status::interrupted;
            result.message = "stopped part-way; nothing written";
            return result;
        }
        if (! report.ok())
            return failure (report.error);

        result.status = BatchFileResult::Status::rendered;
        // For example, 441000 samples at 44100 Hz give 10.0 s.
        result.seconds = (double) report.samples / report.sampleRate;
        result.esses = (int) collector.events().size();
        result.deepestCutDb = collector.deepestCutDb();
        // Notes "A" and "B" give "A; B". When only one note is non-empty it stands alone, and with
        // neither the message is empty.
        result.message = note.isNotEmpty() && report.note.isNotEmpty() ? note + "; " + report.note : note + report.note;
        // The events CSV is written only when planBatch set a path. If writing it fails, the file
        // counts as failed although its audio exists, and the message says so.
        if (item.events != juce::File() && ! writeTextFile (item.events, collector.toCsv(), error))
        {
            result.status = BatchFileResult::Status::failed;
            result.message = "the audio was written, but the esses were not: " + error;
        }
        return result;
    }

    juce::String csvField (const juce::String& text)
    {
        // A field is quoted only when it holds a comma, a quote or a line break, and inner quotes
        // are doubled: a,"b" becomes "a,""b""".
        if (! text.containsAnyOf (",\"\r\n"))
            return text;
        return "\"" + text.replace ("\"", "\"\"") + "\"";
    }

    const char* statusWord (BatchFileResult::Status status)
    {
        switch (status)
        {
            case BatchFileResult::Status::rendered:
                return "ok";
            case BatchFileResult::Status::failed:
                return "failed";
            case BatchFileResult::Status::interrupted:
                return "interrupted";
            case BatchFileResult::Status::notRendered:
                // notRendered breaks out to the final return, which also covers any value not
                // listed.
                break;
        }
        return "not rendered";
    }
} // namespace

juce::Array<juce::File> audioFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        // Both the iterator's hidden flag and a leading dot exclude a file, so dot files are
        // skipped everywhere.
        if (! entry.isHidden() && ! file.getFileName().startsWithChar ('.')
            && audioExtensions.contains (file.getFileExtension(), true))
            files.add (file);
    }
    // The natural compare puts take2 before take10.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    return files;
}

bool planBatch (const RenderOptions& options, const juce::File& cwd, std::vector<BatchItem>& items, juce::String& error)
{
    items.clear();
    const auto outDir = cwd.getChildFile (options.outDir);

    // Every input first: an output must never replace any of them.
    std::vector<std::pair<juce::String, juce::File>> inputs;
    // Holds resolved paths, so a file named twice, directly or through a folder, is added once.
    // The first naming keeps its place and its name.
    std::set<juce::String> seenInputs;
    std::vector<BatchItem> emptyFolders;
    for (const auto& path : options.inputPaths)
    {
        const auto given = cwd.getChildFile (path);
        if (given.isDirectory())
        {
            const auto files = audioFilesIn (given);
            // An empty folder still becomes an item, with a refusal, so it appears in the summary
            // as failed. These items go after all real inputs.
            if (files.isEmpty())
            {
                BatchItem item;
                item.name = path;
                item.input = given;
                item.refusal = "no audio files in " + quoted (given) + " (.wav .flac .aif .aiff .ogg; subfolders are not searched)";
                emptyFolders.push_back (item);
            }
            // This gives "takes/a.wav" whether the user typed "takes" or "takes/".
            const auto prefix = path.endsWithChar ('/') ? path : path + "/";
            for (const auto& f : files)
                if (seenInputs.insert (resolvedPath (f)).second)
                    inputs.emplace_back (prefix + f.getFileName(), f);
        }
        else if (seenInputs.insert (resolvedPath (given)).second)
            inputs.emplace_back (path, given);
    }

    // Identities are kept only for inputs that exist. They back up the path check by catching an
    // output that is the same file under another name.
    std::set<std::pair<dev_t, ino_t>> inputIdentities;
    for (const auto& input : inputs)
        if (const auto id = identity (input.second); id.second != 0)
            inputIdentities.insert (id);

    std::map<juce::String, juce::String> outputOwners; // resolved output path -> the input writing it
    for (const auto& [name, input] : inputs)
    {
        BatchItem item;
        item.name = name;
        item.input = input;
        // With suffix "-out" and no format, take.wav maps to DIR/take-out.wav, and its events file
        // to DIR/take-out.events.csv. With format "flac" the output becomes DIR/take-out.flac.
        const auto stem = input.getFileNameWithoutExtension() + options.suffix;
        item.output = outDir.getChildFile (stem + (options.format.isEmpty() ? input.getFileExtension() : "." + options.format));
        if (options.eventsPerFile)
            item.events = outDir.getChildFile (stem + ".events.csv");

        const auto resolved = resolvedPath (item.output);
        const auto outputId = identity (item.output);
        // The input check runs first, so an output that would overwrite an input is reported as
        // such even when another item also targets it. The first input to claim an output keeps
        // it, and later ones are refused.
        if (seenInputs.count (resolved) != 0 || (outputId.second != 0 && inputIdentities.count (outputId) != 0))
            item.refusal = "cannot write " + quoted (item.output) + ": it is an input file (originals are never overwritten)";
        else if (const auto owner = outputOwners.find (resolved); owner != outputOwners.end())
            item.refusal = "cannot write " + quoted (item.output) + ": '" + owner->second + "' is rendered to it already";
        else
            outputOwners.emplace (resolved, name);
        items.push_back (item);
    }
    items.insert (items.end(), emptyFolders.begin(), emptyFolders.end());

    // Only input files count here: a plan made only of empty folders fails, though its items still
    // list them.
    if (inputs.empty())
    {
        error = "no audio files to render in " + options.inputPaths.joinIntoString (", ") + " (.wav .flac .aif .aiff .ogg)";
        return false;
    }
    return true;
}

std::function<bool (sorvane::plugin::SorvaneAudioProcessor&, const BatchItem&, juce::String& note, juce::String& error)>
    settingsFromOptions (const RenderOptions& options)
{
    // The step captures the options by value, so it outlives the caller's copy. Each call resets
    // every parameter first, so one file's --learn result never carries into the next file on the
    // same processor.
    return [options] (sorvane::plugin::SorvaneAudioProcessor& processor, const BatchItem& item, juce::String& note, juce::String& error) {
        resetToDefaults (processor);
        LearnOutcome learned;
        const bool ok = applySettings (options, processor, &processor, item.input, learned, error);
        // The note is passed back even when applying the settings fails.
        note = learned.message;
        return ok;
    };
}

BatchOutcome runBatch (const std::vector<BatchItem>& items, const BatchSetup& setup)
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    BatchOutcome outcome;
    outcome.results.resize (items.size());
    outcome.totals.files = (int) items.size();
    // Jobs 8 with 3 items gives 3 workers; jobs 0 or less gives 1. An empty batch also gets one
    // worker, which finds the queue empty at once.
    const int workers = juce::jlimit (1, std::max (1, (int) items.size()), setup.jobs);

    std::vector<std::unique_ptr<sorvane::plugin::SorvaneAudioProcessor>> processors;
    for (int w = 0; w < workers; ++w)
        processors.push_back (setup.makeProcessor());

    // Longest first: the files still running when the queue empties are then
    // the short ones, so the workers finish close together.
    std::vector<size_t> order (items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::vector<juce::int64> sizes;
    for (const auto& item : items)
        sizes.push_back (item.refusal.isEmpty() ? item.input.getSize() : 0);
    std::stable_sort (order.begin(), order.end(), [&sizes] (size_t a, size_t b) { return sizes[a] > sizes[b]; });

    // fetch_add gives each worker a distinct position, so no item is taken twice.
    std::atomic<size_t> next { 0 };
    // One slot per worker holds the seconds rendered of its current file. It is reset to 0 when
    // the file ends, because the result's seconds then go into finishedSeconds instead.
    std::vector<std::atomic<double>> inProgress ((size_t) workers);
    Handoff handoff;
    handoff.running = workers;

    // A null cancel pointer means the batch is never cancelled.
    auto cancelled = [&setup] { return setup.cancel != nullptr && setup.cancel->load(); };

    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
    {
        // The references captured here stay valid because every thread is joined before runBatch
        // returns.
        threads.emplace_back ([&, w] {
            for (;;)
            {
                // Cancellation is checked only before taking a new file; a file already running
                // stops through job.cancel. Items never taken keep the notRendered status.
                if (cancelled())
                    break;
                const size_t position = next.fetch_add (1);
                if (position >= order.size())
                    break;
                const size_t index = order[position];
                BatchFileResult result;
                try
                {
                    // Worker w always uses processors[w], so no processor renders two files at
                    // once.
                    result = renderItem (items[index], *processors[(size_t) w], setup, handoff, inProgress[(size_t) w]);
                }
                catch (const std::exception& e) // nothing of ours throws; a library might, and the batch goes on
                {
                    result = failure ("cannot render '" + items[index].input.getFullPathName() + "': " + e.what());
                }
                catch (...)
                {
                    result = failure ("cannot render '" + items[index].input.getFullPathName() + "': an unexpected error");
                }
                inProgress[(size_t) w].store (0.0);
                // The result is stored under the lock the message thread takes before reading it,
                // so it is read only once complete.
                const std::lock_guard<std::mutex> held (handoff.lock);
                outcome.results[index] = std::move (result);
                handoff.finished.push_back (index);
                handoff.wake.notify_one();
            }
            // Decremented under the lock and then notified, so the message thread's wait sees
            // running reach 0.
            const std::lock_guard<std::mutex> held (handoff.lock);
            --handoff.running;
            handoff.wake.notify_one();
        });
    }

    // The message thread runs the workers' settings steps and reports files as
    // they finish. The framework's own messages (a processor's latency report)
    // wait until the batch is over: each processor states its latency when
    // prepared, and nothing of a processor runs here while a worker renders.
    double finishedSeconds = 0.0;
    auto lastProgress = Clock::now();
    for (;;)
    {
        std::vector<Handoff::Task*> tasks;
        std::vector<size_t> batch;
        bool allStopped = false;
        {
            std::unique_lock<std::mutex> held (handoff.lock);
            // The wait ends on a task, a finished file or no workers left, and at most after 200
            // ms, so progress still shows during long files. Swapping the vectors out empties the
            // shared queues, and the lock is released before any callback runs.
            handoff.wake.wait_for (held, std::chrono::milliseconds (200), [&handoff] { return ! handoff.tasks.empty() || ! handoff.finished.empty() || handoff.running == 0; });
            tasks.swap (handoff.tasks);
            batch.swap (handoff.finished);
            // Read under the same lock as the swap. When it is true, every worker has already
            // queued its last index, so this pass reports them all before the loop ends.
            allStopped = handoff.running == 0;
        }

        // Tasks run outside the lock. `done` is set under it so the worker's wait predicate sees
        // the change.
        for (auto* task : tasks)
        {
            (*task->run)();
            const std::lock_guard<std::mutex> held (handoff.lock);
            task->done = true;
        }
        if (! tasks.empty())
            handoff.taskDone.notify_all();

        auto& totals = outcome.totals;
        totals.wallSeconds = std::chrono::duration<double> (Clock::now() - started).count();
        // Interrupted files are not counted as done; failed ones count as both done and failed.
        // audioSeconds is updated before each callback so it covers the files reported so far.
        for (const auto index : batch)
        {
            const auto& result = outcome.results[index];
            finishedSeconds += result.seconds;
            if (result.status != BatchFileResult::Status::interrupted)
                ++totals.filesDone;
            if (result.status == BatchFileResult::Status::failed)
                ++totals.filesFailed;
            totals.audioSeconds = finishedSeconds;
            if (setup.onFileDone)
                setup.onFileDone (index, result, totals);
        }
        // The seconds of files still rendering are added only for progress display; the final
        // totals drop them.
        totals.audioSeconds = finishedSeconds;
        for (const auto& seconds : inProgress)
            totals.audioSeconds += seconds.load();

        // The loop breaks before the progress callback, so the last files are reported through
        // onFileDone alone.
        if (allStopped)
            break;
        // Throttled to one call per 200 ms.
        if (setup.onProgress && Clock::now() - lastProgress >= std::chrono::milliseconds (200))
        {
            lastProgress = Clock::now();
            setup.onProgress (totals);
        }
    }

    for (auto& t : threads)
        t.join();
    processors.clear(); // on the message thread, where they were made

    // The final audio time counts finished files only; interrupted files carry 0 seconds.
    outcome.totals.audioSeconds = finishedSeconds;
    outcome.totals.wallSeconds = std::chrono::duration<double> (Clock::now() - started).count();
    // Reflects the cancel flag at the end, even if every file had already finished.
    outcome.interrupted = cancelled();
    return outcome;
}

juce::String summaryTable (const std::vector<BatchItem>& items, const std::vector<BatchFileResult>& results)
{
    // The name column is as wide as the longest name and at least 4, the width of "file". results
    // must hold one entry per item, in the same order.
    int nameWidth = 4;
    for (const auto& item : items)
        nameWidth = std::max (nameWidth, item.name.length());

    juce::String table;
    table << juce::String ("file").paddedRight (' ', nameWidth) << "   duration  esses  deepest cut  result\n";
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& r = results[i];
        const bool rendered = r.status == BatchFileResult::Status::rendered;
        juce::String result = statusWord (r.status);
        if (r.message.isNotEmpty())
            result << ": " << r.message;
        // The numbers are right-aligned to the header's widths, and files not rendered show "-".
        table << items[i].name.paddedRight (' ', nameWidth) << "  "
              << (rendered ? juce::String (r.seconds, 2) + " s" : juce::String ("-")).paddedLeft (' ', 9) << "  "
              << (rendered ? juce::String (r.esses) : juce::String ("-")).paddedLeft (' ', 5) << "  "
              << (rendered ? juce::String (r.deepestCutDb, 1) + " dB" : juce::String ("-")).paddedLeft (' ', 11) << "  "
              << result << "\n";
    }
    return table;
}

juce::String summaryCsv (const std::vector<BatchItem>& items, const std::vector<BatchFileResult>& results)
{
    // Numeric fields are empty for files not rendered, while the output path is always written.
    // Values use 3 or 2 decimals.
    juce::String csv ("file,output,duration_s,esses,deepest_cut_db,result,message\n");
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& r = results[i];
        const bool rendered = r.status == BatchFileResult::Status::rendered;
        csv << csvField (items[i].name) << ',' << csvField (items[i].output.getFullPathName()) << ','
            << (rendered ? juce::String (r.seconds, 3) : juce::String()) << ',' << (rendered ? juce::String (r.esses) : juce::String())
            << ',' << (rendered ? juce::String (r.deepestCutDb, 2) : juce::String()) << ',' << statusWord (r.status) << ','
            << csvField (r.message) << '\n';
    }
    return csv;
}

} // namespace sorvane::tools
