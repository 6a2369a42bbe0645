#include "ConvolverStage.h"

#include <fftw3.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qor
{

namespace
{
// Two independent paths (left to left, right to right) of the four a 2 x 2 convolver has.
constexpr float pathDensity = 0.5f;

// FFTW's planner (plan creation and destruction) is not thread-safe, and every instance
// of the instrument in a host builds and frees convolvers on its own worker: FFTW then
// takes a lock of its own around every planner call.
void makeFftwPlannerThreadSafe()
{
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}
} // namespace

ConvolverStage::ConvolverStage(std::unique_ptr<Convproc> c, uint32_t p, uint32_t smallest)
    : convolver(std::move(c)), period(p), smallestPartition(smallest)
{
}

std::unique_ptr<ConvolverStage> ConvolverStage::create(const float* left, const float* right, uint32_t length,
                                                       uint32_t period, uint32_t smallestPartition,
                                                       uint32_t largestPartition,
                                                       ConvolverScheduling scheduling)
{
    makeFftwPlannerThreadSafe();
    auto convolver = std::make_unique<Convproc>();
    // A late partition must not stop the convolver (the library's default after five).
    convolver->set_options(Convproc::OPT_LATE_CONTIN);
    if (convolver->configure(2, 2, length, period, smallestPartition, largestPartition, pathDensity) != 0)
        return nullptr;
    // The library reads the response through non-const pointers without writing it.
    if (convolver->impdata_create(0, 0, 1, const_cast<float*>(left), 0, (int32_t)length) != 0 ||
        convolver->impdata_create(1, 1, 1, const_cast<float*>(right), 0, (int32_t)length) != 0)
        return nullptr;
    if (!startConvolverThreads(*convolver, scheduling))
    {
        // A thread that has not started may still begin on the convolver: keep it.
        convolver.release();
        return nullptr;
    }
    return std::unique_ptr<ConvolverStage>(
        new ConvolverStage(std::move(convolver), period, smallestPartition));
}

ConvolverStage::~ConvolverStage()
{
    // The library's destructor frees levels whose threads may not have left yet.
    if (!stopConvolverThreads(*convolver))
        convolver.release();
}

void ConvolverStage::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                             int n, bool offline)
{
    const float* in[2] = {inLeft, inRight};
    float* out[2] = {outLeft, outRight};
    for (int done = 0; done < n;)
    {
        const uint32_t count = std::min((uint32_t)(n - done), period - position);
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            // inpdata and outdata stay in place for the whole period; outdata holds the
            // previous period's result (zeros before the first).
            std::memcpy(convolver->inpdata(ch) + position, in[ch] + done, count * sizeof(float));
            const float* y = convolver->outdata(ch) + position;
            float* o = out[ch] + done;
            for (uint32_t i = 0; i < count; ++i)
                o[i] += y[i];
        }
        position += count;
        done += (int)count;
        if (position == period)
        {
            processPeriod(offline);
            position = 0;
        }
    }
}

float* ConvolverStage::periodInput(uint32_t channel)
{
    return convolver->inpdata(channel);
}

const float* ConvolverStage::periodOutput(uint32_t channel) const
{
    return convolver->outdata(channel);
}

void ConvolverStage::processPeriod(bool wait)
{
    if ((convolver->process(wait) & Convproc::FL_LATE) != 0)
        lateCycles.fetch_add(1, std::memory_order_relaxed);
}

} // namespace qor
