// A processor for laser line results: maps every point into the frame of a
// reference laser line and drops points below a filter height. The output
// is a new processed line (kept points renumbered from 0, the input's 2D
// positions, time stamp, frame index, offsets and surfaces); without filter
// and reference line the input itself is handed out. No lock: one caller at
// a time, and no setter while Process runs on another thread.
#pragma once
#include <cstdint>

#include "detect/QxDetectInterfaces.h"

class CQxLaserDataAfterProcess : public IQxLaserDataAfterProcess {
public:
    static bool CreateInstance(IQxLaserDataAfterProcess** out);

    // Copies the line; the mapping stays on from then on.
    int SetRefrenceData(const SQxReferenceLaserLine& line) override;
    // |height| > 1e-9 switches the filter on (points whose input z is below
    // the height are dropped), anything else off.
    int SetFilterHeight(double height) override;
    int Prepare(void*) override { return 0; }
    // -1 for an input that is not a laser line (out untouched), else 0 with
    // one reference in *out. The points taken are min(3D count, 2D count).
    int Process(IQxDetectResult* in, IQxDetectResult** out) override;

private:
    CQxLaserDataAfterProcess() = default;
    ~CQxLaserDataAfterProcess() override = default;

    enum : uint32_t { kFilterOn = 1, kReference = 2 };
    uint32_t m_nFlags = 0;
    double m_dFilterHeight = 0.0;
    SQxReferenceLaserLine m_sRefLine{};
};
