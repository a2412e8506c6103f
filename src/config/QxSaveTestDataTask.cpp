/*
 * Creates the task that gathers laser results, reporting a failed allocation as false with a null
 * out pointer, and adds one reference per pushed result, duplicates included.
 */
#include "config/QxSaveTestDataTask.h"

#include <new>

bool CQxSaveTestDataTask::CreateInstance(uint64_t, uint64_t, double, const SQxLvROIRect&, const SQxLvROIRect&,
                                         const double*, uint32_t, double, CQxSaveTestDataTask** out) {
    if (!out) return false;
    *out = new (std::nothrow) CQxSaveTestDataTask();
    return *out != nullptr;
}

int CQxSaveTestDataTask::PushData(IQxDetectLaserResult* result) {
    if (result) m_vecResults.push_back(CQxRef<IQxDetectLaserResult>::Share(result));
    return 0;
}
