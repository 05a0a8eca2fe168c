/*
 * Writes a file so that its target is either the old contents or the whole new text.
 * AtomicTempFile creates a uniquely named file beside the target with O_EXCL, writes it in chunks,
 * fsyncs and closes it, renames it over the target and fsyncs the folder. writeTextFileAtomic
 * drives these steps in that order. A test hook, consulted under a mutex before the write, close
 * and rename stages, can make a stage fail or abandon the temporary file. Temporary names combine
 * the process id with a process-wide counter.
 */
#include "talvor/presets/AtomicFile.h"

#include "talvor/presets/FsPath.h"
#include "talvor/presets/NoThrow.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace talvor::presets
{
namespace
{
    // Each write call asks for at most this many bytes.
    constexpr std::size_t writeChunkBytes = 1048576;
    // After this many names are found taken, construction gives up and the object stays closed.
    constexpr int maxTempNames = 64;

    // Shared by every AtomicTempFile in the process, so fetch_add gives each attempt a distinct
    // number.
    std::atomic<std::uint64_t> tempSequence { 0 };

    // Function-local statics exist from first use, whatever the order of static initialisation.
    std::mutex& hookMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    detail::WriteFaultHook& faultHook()
    {
        static detail::WriteFaultHook hook;
        return hook;
    }

    detail::WriteFault faultAt (detail::WriteStage stage, const fs::path& target)
    {
        std::lock_guard<std::mutex> lock (hookMutex());
        // The hook runs with the lock held, so a hook that wrote through this writer would lock
        // the same mutex again.
        return faultHook() ? faultHook() (stage, target) : detail::WriteFault::none;
    }

    bool writeTextFileAtomicUnguarded (const std::string& pathText, const std::string& text)
    {
        fs::path target;
        if (! detail::toFsPath (pathText, target) || target.filename().empty())
            return false;

        std::error_code ec;
        fs::create_directories (target.parent_path(), ec); // a failure shows in the next step

        AtomicTempFile temp (target);
        if (! temp.isOpen())
            return false;

        // Either fault stops the write. With fail, the destructor removes the temporary file; with
        // abandon, the file is kept, as a killed process would leave it.
        const auto stop = [&temp] (detail::WriteFault fault) {
            if (fault == detail::WriteFault::abandon)
                temp.abandon();
            return fault != detail::WriteFault::none;
        };

        if (stop (faultAt (detail::WriteStage::write, target)) || ! temp.write (text))
            return false;

        if (stop (faultAt (detail::WriteStage::close, target)))
            return false;

        // commit() closes first; the rename stage is checked in between.
        return temp.commit();
    }
} // namespace

bool writeTextFileAtomic (const std::string& path, const std::string& text)
{
    return detail::withoutThrowing (false, [&] { return writeTextFileAtomicUnguarded (path, text); });
}

//==============================================================================
AtomicTempFile::AtomicTempFile (const fs::path& target)
    : targetPath (target)
{
    const auto folder = target.parent_path();
    const auto targetName = detail::fromFsPath (target.filename());
    // A target without a file name leaves the object closed, so write and commit both return
    // false.
    if (targetName.empty())
        return;

    for (int attempt = 0; attempt < maxTempNames; ++attempt)
    {
        const auto sequence = tempSequence.fetch_add (1);
        fs::path candidate;
        if (! detail::childPath (folder, detail::tempFileNameFor (targetName, sequence), candidate))
            return;

        // O_EXCL refuses an existing name, so no existing file is ever opened or truncated here.
        const int opened = ::open (candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (opened >= 0)
        {
            fd = opened;
            tempPath = std::move (candidate);
            return;
        }

        // Another writer (or a leftover of a killed one) has this name: try the next.
        if (errno != EEXIST)
            return;
    }
}

AtomicTempFile::~AtomicTempFile()
{
    closeQuietly();
    // keep is set once the rename succeeds, so a file created later under the same temporary name
    // is never unlinked.
    if (! keep && ! tempPath.empty())
        ::unlink (tempPath.c_str());
}

bool AtomicTempFile::write (const std::string& text)
{
    if (fd < 0)
        return false;

    std::size_t done = 0;
    while (done < text.size())
    {
        // For example, 2.5 MiB of text goes out as 1 MiB, 1 MiB and 0.5 MiB, in more calls when
        // the kernel writes less.
        const auto chunk = std::min (writeChunkBytes, text.size() - done);
        const auto written = ::write (fd, text.data() + done, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        // Treating a zero-byte write as failure keeps the loop from spinning forever.
        if (written <= 0)
            return false;
        done += static_cast<std::size_t> (written);
    }
    return true;
}

bool AtomicTempFile::commit()
{
    if (fd < 0)
        return false;

    // The data must be on disk before the name points at it, or a power cut
    // could leave an empty preset where a good one was.
    if (::fsync (fd) != 0 && errno != EINVAL)
        return false;

    // fd is cleared before closing, so a failed close is not retried by the destructor, which
    // still unlinks the temporary file.
    const int closing = fd;
    fd = -1;
    if (::close (closing) != 0)
        return false;

    switch (faultAt (detail::WriteStage::rename, targetPath))
    {
        case detail::WriteFault::none:
            break;
        case detail::WriteFault::fail:
            return false;
        case detail::WriteFault::abandon:
            // The closed temporary file stays on disk and the target is left untouched.
            keep = true;
            return false;
    }

    // The temporary file is in the target's folder, so the rename replaces the target in one step.
    if (::rename (tempPath.c_str(), targetPath.c_str()) != 0)
        return false;

    keep = true;

    // Make the rename itself durable; a failure here does not undo it.
    const auto folder = targetPath.parent_path();
    // An empty parent means the target path was a bare file name, relative to the working
    // directory.
    const int folderFd = ::open (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }
    return true;
}

void AtomicTempFile::abandon() noexcept
{
    closeQuietly();
    keep = true;
}

void AtomicTempFile::closeQuietly() noexcept
{
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }
}

//==============================================================================
namespace detail
{

    std::string tempFileNameFor (const std::string& targetFileName, std::uint64_t sequence)
    {
        // For example, "a.tlpreset" with pid 4242 and sequence 7 gives "a.tlpreset.tmp-4242-7".
        return targetFileName + ".tmp-" + std::to_string (static_cast<long long> (::getpid())) + "-" + std::to_string (sequence);
    }

    std::uint64_t peekNextTempSequence() noexcept
    {
        return tempSequence.load();
    }

    void setWriteFaultHook (WriteFaultHook hook)
    {
        std::lock_guard<std::mutex> lock (hookMutex());
        // An empty hook makes faultAt answer none at every stage.
        faultHook() = std::move (hook);
    }

} // namespace detail

} // namespace talvor::presets
