#include "RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <new>

namespace sorvane::engine
{
namespace
{
    /** One pair of plans for the whole process: FFTW's planner is not thread-safe,
        so planning happens exactly once; executing a plan on other aligned arrays
        (the new-array interface) is thread-safe. Nothing else in the process
        plans with this FFTW. */
    struct Plans
    {
        fftwf_plan forward = nullptr, inverse = nullptr;

        Plans()
        {
            float* t = fftwf_alloc_real (RealFft::size);
            fftwf_complex* s = fftwf_alloc_complex (RealFft::numBins);
            forward = fftwf_plan_dft_r2c_1d (RealFft::size, t, s, FFTW_ESTIMATE);
            inverse = fftwf_plan_dft_c2r_1d (RealFft::size, s, t, FFTW_ESTIMATE);
            fftwf_free (t);
            fftwf_free (s);
        }
    };

    /** Made once, by the first transform constructed (static initialisation is
        thread-safe), and never destroyed: instances may outlive static destruction. */
    const Plans& plans()
    {
        static const Plans* shared = new Plans();
        return *shared;
    }
} // namespace

RealFft::RealFft()
{
    timeData = fftwf_alloc_real (size);
    spectrumData = reinterpret_cast<float*> (fftwf_alloc_complex (numBins));
    if (timeData == nullptr || spectrumData == nullptr)
        throw std::bad_alloc();
    std::fill (timeData, timeData + size, 0.0f);
    std::fill (spectrumData, spectrumData + 2 * numBins, 0.0f);
    forwardPlan = plans().forward;
    inversePlan = plans().inverse;
}

RealFft::~RealFft()
{
    fftwf_free (timeData);
    fftwf_free (spectrumData);
}

void RealFft::forward() noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), timeData, reinterpret_cast<fftwf_complex*> (spectrumData));
}

void RealFft::inverseUnscaled() noexcept
{
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (spectrumData), timeData);
}

} // namespace sorvane::engine
