#pragma once

// Whole files or nothing: a text is written to an exclusively created
// temporary file beside its target and renamed over it, so an existing file is
// never left half-written, and a killed process leaves only a temporary file
// (whose name ends in ".tmp-<pid>-<n>", never in a preset's extension).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace talvor::presets
{
/** Writes a whole file by way of a temporary file in the same folder and a rename. */
bool writeTextFileAtomic (const std::string& path, const std::string& text);

/** A temporary file beside `target`, created exclusively; removed on destruction
    unless commit() renamed it over the target. */
class AtomicTempFile
{
public:
    explicit AtomicTempFile (const std::filesystem::path& target);
    ~AtomicTempFile();

    AtomicTempFile (const AtomicTempFile&) = delete;
    AtomicTempFile& operator= (const AtomicTempFile&) = delete;

    bool isOpen() const noexcept { return fd >= 0; }
    const std::filesystem::path& path() const noexcept { return tempPath; }

    /** Writes all of `text`, in chunks of at most 1 MiB. */
    bool write (const std::string& text);

    /** Flushes, closes and renames over the target. */
    bool commit();

    /** Closes without removing the temporary file, as a killed process would leave it. */
    void abandon() noexcept;

private:
    void closeQuietly() noexcept;

    std::filesystem::path targetPath, tempPath;
    int fd = -1;
    bool keep = false;
};

namespace detail
{
    /** "<target file name>.tmp-<pid>-<sequence>" */
    std::string tempFileNameFor (const std::string& targetFileName, std::uint64_t sequence);

    /** The sequence number the next temporary file name will try. */
    std::uint64_t peekNextTempSequence() noexcept;

    /** Test seam in the atomic writer: a hook called at each stage may let the write
        go on, make it fail as an I/O error would, or stop it dead as a killed process
        would (the temporary file is left behind and the target untouched). */
    enum class WriteStage
    {
        write,
        close,
        rename
    };
    enum class WriteFault
    {
        none,
        fail,
        abandon
    };
    using WriteFaultHook = std::function<WriteFault (WriteStage stage, const std::filesystem::path& target)>;

    /** Installs a hook (empty to remove). The hook runs under a lock: it must not write files itself. */
    void setWriteFaultHook (WriteFaultHook hook);
} // namespace detail

} // namespace talvor::presets
