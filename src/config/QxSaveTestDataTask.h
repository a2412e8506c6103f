// A save-test-data task: keeps the laser results pushed into it (one
// reference each) and releases them when it is destroyed. Nothing in the
// library creates one; its processing does nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLv/QxLvTypes.h"
#include "kernel/QxUnknown.h"

#include "detect/QxDetectInterfaces.h"

class CQxSaveTestDataTask : public IQxUnknown {
public:
    // The arguments are accepted and not used; false for a null out pointer.
    static bool CreateInstance(uint64_t a, uint64_t b, double speed, const SQxLvROIRect& left,
                               const SQxLvROIRect& right, const double* qMatrix, uint32_t count, double value,
                               CQxSaveTestDataTask** out);

    // Keeps the result with an added reference; null is ignored.
    virtual int PushData(IQxDetectLaserResult* result);
    virtual int ProcessData() { return 0; }
    virtual int Cancel() { return 0; }
    virtual int IsFinish() { return 0; }

    size_t GetCount() const { return m_vecResults.size(); }

private:
    CQxSaveTestDataTask() = default;
    ~CQxSaveTestDataTask() override = default;

    std::vector<CQxRef<IQxDetectLaserResult>> m_vecResults;  // one reference each
};
