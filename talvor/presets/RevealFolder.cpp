#include "talvor/presets/RevealFolder.h"

#include "talvor/presets/FsPath.h"

#include <juce_core/juce_core.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace talvor::presets
{
bool revealFolderToUser (const std::string& folder)
{
#if defined(__APPLE__) || defined(_WIN32)
    juce::File (juce::String::fromUTF8 (folder.c_str())).revealToUser();
    return true;
#else
    // xdg-open gets the folder as its own argument: no shell ever sees the path,
    // which comes from the environment and may hold any character.
    if (folder.empty() || folder.front() != '/' || folder.find ('\0') != std::string::npos)
        return false;

    std::string program;
    auto searchPath = detail::environmentText ("PATH");
    if (searchPath.empty())
        searchPath = "/usr/local/bin:/usr/bin:/bin";

    std::size_t start = 0;
    while (program.empty() && start <= searchPath.size())
    {
        auto end = searchPath.find (':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const auto directory = searchPath.substr (start, end - start);
        if (! directory.empty() && directory.front() == '/')
        {
            const auto candidate = directory + "/xdg-open";
            if (::access (candidate.c_str(), X_OK) == 0)
                program = candidate;
        }
        start = end + 1;
    }

    if (program.empty())
        return false;

    char* const argv[] = { const_cast<char*> ("xdg-open"), const_cast<char*> (folder.c_str()), nullptr };
    const int devNull = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);

    // Fork twice so the file browser is adopted by init and never lingers as our zombie.
    // Between fork and exec only async-signal-safe calls are made.
    const pid_t child = ::fork();
    if (child == 0)
    {
        if (::fork() == 0)
        {
            ::setsid();
            if (devNull >= 0)
                ::dup2 (devNull, STDIN_FILENO);
            ::execve (program.c_str(), argv, environ);
            ::_exit (127);
        }
        ::_exit (0);
    }

    if (devNull >= 0)
        ::close (devNull);

    if (child < 0)
        return false;

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
#endif
}

} // namespace talvor::presets
