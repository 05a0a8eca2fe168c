#include "talvor/updates/Checker.h"

#include "talvor/updates/RequestDeadline.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <sys/resource.h>
 #include <unistd.h>
#elif JUCE_MAC
 #include <pthread.h>
#endif

namespace talvor::updates
{
namespace
{
    juce::StringArray splitAtDots (const juce::String& text)
    {
        // Every '.' splits, so "1..2" has three parts and "" has one.
        juce::StringArray parts;
        int start = 0;

        for (;;)
        {
            const auto dot = text.indexOfChar (start, '.');
            parts.add (text.substring (start, dot < 0 ? text.length() : dot));

            if (dot < 0)
                return parts;

            start = dot + 1;
        }
    }

    bool isAllDigits (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    // Decimal integers of any length, compared without converting them.
    int compareDecimal (juce::String a, juce::String b)
    {
        a = a.trimCharactersAtStart ("0");
        b = b.trimCharactersAtStart ("0");

        if (a.length() != b.length())
            return a.length() < b.length() ? -1 : 1;

        return a.compare (b);
    }

    // Strings, numbers and booleans in their text form; an object or an array
    // has none (JUCE would name its address) and counts as absent.
    juce::String textOf (const juce::var& value)
    {
        if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return value.toString();

        return {};
    }

    // JUCE's JSON reader descends once per level of nesting, on the worker's
    // stack, whose size the host decides: 17 KiB of '[' need more than 2 MiB.
    // No answer nests deeper than a few levels, so anything beyond maxDepth is
    // refused before it is read. Both of the reader's string quotes are
    // honoured, so no bracket is hidden from this count that the reader sees.
    bool nestingWithin (const juce::String& text, int maxDepth)
    {
        int depth = 0;
        juce::juce_wchar quote = 0;
        bool escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxDepth)
                    return false;
            }
            else if (c == ']' || c == '}')
            {
                depth = juce::jmax (0, depth - 1);
            }
        }

        return true;
    }

    juce::String platformVersionProperty()
    {
        return juce::String (Checker::platformCode()) + "Version";
    }

    void nameAndLowerThisThread (const char* name)
    {
       #if JUCE_LINUX || JUCE_BSD
        // The kernel keeps at most 15 characters of a thread's name.
        char shortName[16] {};
        std::strncpy (shortName, name, sizeof (shortName) - 1);
        pthread_setname_np (pthread_self(), shortName);
        // A background check never competes with the host's threads.
        [[maybe_unused]] const auto ignored = setpriority (PRIO_PROCESS, (id_t) ::gettid(), 10);
       #elif JUCE_MAC
        pthread_setname_np (name);
        pthread_set_qos_class_self_np (QOS_CLASS_UTILITY, 0);
       #else
        juce::Thread::setCurrentThreadName (name);
       #endif
    }
} // namespace

bool isNewerVersion (const juce::String& latest, const juce::String& version)
{
    const auto a = splitAtDots (latest.trim());
    const auto b = splitAtDots (version.trim());

    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto x = a[i].trim();
        const auto y = b[i].trim();

        const auto order = (isAllDigits (x) && isAllDigits (y)) ? compareDecimal (x, y) : x.compare (y);

        if (order != 0)
            return order > 0;
    }

    return false;
}

bool isPresentableVersion (const juce::String& text)
{
    if (text.length() > 32)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)             // control characters
            || c == 0x2028 || c == 0x2029                      // line and paragraph separators
            || c == 0x200E || c == 0x200F                      // direction marks
            || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) // direction overrides
            return false;
    }

    return true;
}

//==============================================================================
Checker::Options Checker::systemOptions()
{
    Options o;
    o.wallClockMs = [] { return juce::Time::currentTimeMillis(); };
    o.steadyClockMs = []
    {
        using namespace std::chrono;
        return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    };
    o.jitter = [random = std::make_shared<juce::Random>()] (int maxInclusive)
    {
        return random->nextInt (juce::jmax (maxInclusive, 0) + 1);
    };
    return o;
}

Checker::Checker()
    : Checker (systemOptions())
{
}

Checker::Checker (Options o)
    : options (std::move (o))
{
    const auto system = systemOptions();

    if (options.wallClockMs == nullptr)
        options.wallClockMs = system.wallClockMs;
    if (options.steadyClockMs == nullptr)
        options.steadyClockMs = system.steadyClockMs;
    if (options.jitter == nullptr)
        options.jitter = system.jitter;
}

Checker::~Checker()
{
    // A check in flight ends early and its result is dropped.
    {
        const juce::ScopedLock sl (streamLock);

        if (worker != nullptr && ! worker->cancelled.load())
        {
            if (currentStream != nullptr)
                currentStream->cancel();

            worker->cancelled = true;
        }
    }

    if (worker != nullptr && worker->thread.joinable())
        worker->thread.join();

    worker.reset();
}

const char* Checker::platformCode() noexcept
{
   #if JUCE_MAC
    return "mac";
   #elif JUCE_WINDOWS
    return "win";
   #else
    return "linux";
   #endif
}

juce::String Checker::makeKey (const juce::String& product, const char* name) const
{
    return keyPrefix + product + "." + name;
}

juce::String Checker::key (const char* name) const
{
    const juce::ScopedLock sl (stateLock);
    return makeKey (productCode, name);
}

void Checker::configure (const Configuration& configuration)
{
    const juce::ScopedLock sl (stateLock);

    productCode = configuration.productCode;
    runningVersion = configuration.runningVersion;
    endpointUrl = configuration.endpoint;

    Info fresh;
    fresh.product = productCode;
    fresh.version = runningVersion;
    juce::String checkedAtText = "0";

    if (auto* user = settings->getUserSettings())
    {
        fresh.latest = user->getValue (makeKey (productCode, "latest"));
        fresh.page = user->getValue (makeKey (productCode, "page"));
        fresh.download = user->getValue (makeKey (productCode, "download"));
        checkedAtText = user->getValue (makeKey (productCode, "checkedAt"), "0");
    }

    fresh.checkedAt = checkedAtText.getLargeIntValue();
    info = fresh;
}

bool Checker::checkingEnabled()
{
    // Set in any value, the empty one included, the variable turns checking off.
    if (std::getenv (disableVariable) != nullptr)
        return false;

    return settings->readFlag (checkForUpdatesKey);
}

void Checker::requestCheck (bool dailyLimit)
{
    if (! checkingEnabled())
        return;

    if (running.load())
        return;

    {
        const juce::ScopedLock sl (stateLock);

        if (productCode.isEmpty() || runningVersion.isEmpty())
            return;

        if (dailyLimit && info.checkedAt > 0 && options.wallClockMs() - info.checkedAt < checkIntervalMs)
            return;

        if (nextAllowedTime > 0 && options.steadyClockMs() < nextAllowedTime)
            return;
    }

    // The previous worker has cleared the running flag, its last act.
    if (worker != nullptr && worker->thread.joinable())
        worker->thread.join();

    worker = std::make_unique<RequestWorker>();
    running = true;
    worker->started = true;

    try
    {
        worker->thread = std::thread ([this, record = worker.get()] { workerMain (*record); });
    }
    catch (...)
    {
        running = false;
        noteResult (false);
    }
}

void Checker::workerMain (RequestWorker& record)
{
    nameAndLowerThisThread (record.name);

    bool ok = false;

    try
    {
        ok = run();
    }
    catch (...)
    {
        ok = false;
    }

    noteResult (ok);
    running = false;
}

bool Checker::run()
{
    auto* self = worker.get();
    if (self == nullptr)
        return false;

    juce::String product, version, endpoint;
    {
        const juce::ScopedLock sl (stateLock);
        product = productCode;
        version = runningVersion;
        endpoint = endpointUrl;
    }

    const auto url = juce::URL (endpoint)
                         .withParameter ("product", product)
                         .withParameter ("platform", platformCode())
                         .withParameter ("version", version);

    auto stream = std::make_unique<juce::WebInputStream> (url, false);
    stream->withExtraHeaders ("Accept: application/json")
        .withConnectionTimeout (options.connectTimeoutMs)
        .withNumRedirectsToFollow (maxRedirects);

    {
        const juce::ScopedLock sl (streamLock);
        currentStream = stream.get();
    }

    juce::MemoryBlock body;

    {
        RequestDeadline deadline (options.deadlineMs, [this, self]
        {
            const juce::ScopedLock sl (streamLock);

            if (self->cancelled.load())
                return;

            if (currentStream != nullptr)
                currentStream->cancel();

            self->cancelled = true;
        });

        if (! self->cancelled.load())
        {
            ExitListener listener (self->cancelled);

            if (stream->connect (&listener) && stream->getStatusCode() == 200)
            {
                char piece[readPieceBytes];

                // Pieces of 1 KiB until more than bodyLimitBytes are kept:
                // at most 17407 bytes of any answer are ever held.
                while (! self->cancelled.load() && body.getSize() <= (size_t) bodyLimitBytes)
                {
                    const auto n = stream->read (piece, (int) sizeof (piece));
                    if (n <= 0)
                        break;

                    body.append (piece, (size_t) n);
                }
            }
        }
    }

    {
        const juce::ScopedLock sl (streamLock);
        currentStream = nullptr;
    }

    stream.reset();

    if (self->cancelled.load() || body.isEmpty())
        return false;

    // A body cut inside a character, or not UTF-8 at all, is no answer.
    const auto* bytes = static_cast<const char*> (body.getData());
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) body.getSize()))
        return false;

    const auto text = juce::String::fromUTF8 (bytes, (int) body.getSize());
    if (! nestingWithin (text, maxAnswerNesting))
        return false;

    const auto parsed = juce::JSON::parse (text);
    if (! parsed.isObject())
        return false;

    // Only the final text is trimmed: a "latest" of spaces blocks the fallbacks.
    auto latest = textOf (parsed.getProperty ("latest", {}));
    if (latest.isEmpty())
        latest = textOf (parsed.getProperty (juce::Identifier (platformVersionProperty()), {}));
    if (latest.isEmpty())
        latest = textOf (parsed.getProperty ("version", {}));
    latest = latest.trim();

    const auto page = textOf (parsed.getProperty ("page", {})).trim();

    juce::String download;
    const auto downloads = parsed.getProperty ("download", {});
    if (downloads.isObject())
        download = textOf (downloads.getProperty (juce::Identifier (platformCode()), {})).trim();

    if (latest.isEmpty() || ! isPresentableVersion (latest))
        return false;

    const auto checkedAt = options.wallClockMs();

    {
        const juce::ScopedLock sl (stateLock);
        info = { product, version, latest, page, download, checkedAt };
    }

    if (auto* user = settings->getUserSettings())
    {
        user->setValue (makeKey (product, "latest"), latest);
        user->saveIfNeeded();
        user->setValue (makeKey (product, "page"), page);
        user->saveIfNeeded();
        user->setValue (makeKey (product, "download"), download);
        user->saveIfNeeded();
        user->setValue (makeKey (product, "checkedAt"), juce::String (checkedAt));
        user->saveIfNeeded();
    }

    sendChangeMessage();
    return true;
}

juce::int64 Checker::backoffDelayMs (int failuresBefore)
{
    const auto doublings = juce::jlimit (0, 9, failuresBefore);
    return juce::jmin ((juce::int64) 60000 << doublings, (juce::int64) 21600000);
}

void Checker::noteResult (bool ok)
{
    const juce::ScopedLock sl (stateLock);

    if (ok)
    {
        failureCount = 0;
        nextAllowedTime = 0;
        return;
    }

    const auto failuresBefore = failureCount;
    failureCount = juce::jmin (failuresBefore + 1, 16);

    const auto delay = backoffDelayMs (failuresBefore);
    const auto jitter = options.jitter ((int) (delay / 4));
    nextAllowedTime = options.steadyClockMs() + delay + jitter;
}

bool Checker::updateAvailable() const
{
    const auto current = getInfo();

    if (current.latest.isEmpty() || current.version.isEmpty())
        return false;

    return isNewerVersion (current.latest, current.version);
}

bool Checker::dismissed() const
{
    const auto current = getInfo();
    auto* user = settings->getUserSettings();

    if (current.latest.isEmpty() || user == nullptr)
        return false;

    return user->getValue (key ("dismissed")) == current.latest;
}

Info Checker::getInfo() const
{
    const juce::ScopedLock sl (stateLock);
    return info;
}

bool Checker::storeDismissed (const juce::String& latest)
{
    auto* user = settings->getUserSettings();

    if (latest.isEmpty() || user == nullptr)
        return false;

    user->setValue (key ("dismissed"), latest);
    user->saveIfNeeded();
    return true;
}

int Checker::getFailureCount() const
{
    const juce::ScopedLock sl (stateLock);
    return failureCount;
}

juce::int64 Checker::getNextAllowedTime() const
{
    const juce::ScopedLock sl (stateLock);
    return nextAllowedTime;
}
} // namespace talvor::updates
