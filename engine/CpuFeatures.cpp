#include "CpuFeatures.h"

namespace sorvane::engine
{
bool cpuHasAvx2() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // May be asked while constructors still run: the feature table first.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

} // namespace sorvane::engine
