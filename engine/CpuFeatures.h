#pragma once

namespace sorvane::engine
{
/** Whether this processor runs AVX2 code (asked once, then remembered). The
    kernels that have an AVX2 form pick it with this; every such form does the
    same IEEE operations in the same order as the SSE2 form, lane for lane,
    and no fused multiply-add, so the two give the same numbers to the bit. */
bool cpuHasAvx2() noexcept;

} // namespace sorvane::engine
