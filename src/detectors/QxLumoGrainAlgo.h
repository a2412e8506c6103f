// The grain algorithm object: collects the lines of one batch and, at the end
// of the batch, joins their kept points into one array, hands it to the grain
// library (row 4) and turns its answer into one SQxLaserGrainsData record per
// grain. The batch calls run on the detector's thread, one at a time; the
// settings may be changed from any thread and are read at the next count.
#pragma once
#include <atomic>
#include <vector>

#include "algo/QxEyeAlgoInterfaces.h"
#include "detectors/QxDetectGrainLibrary.h"
#include "detectors/QxDetectGrainsResult.h"

class IQxLumoGrainAlgo : public IQxEyeAlgo {
public:
    virtual int BeginProcess() = 0;
    virtual int Process(IQxDetectGrainsResult* line) = 0;
    virtual int EndProcess(std::vector<SQxLaserGrainsData>& out) = 0;
    virtual int SetValidCount(uint32_t n) = 0;
    virtual void SetExcludeLineCount(uint32_t n) = 0;
};

class CQxLumoDetectGrainAlgo final : public IQxLumoGrainAlgo {
public:
    // Needs row 4 loaded (LoadAlgo with type 4). Reads "GrainProfile.ini" of
    // the current directory (DebugInfo, GrainCount).
    static bool CreateInstance(IQxEyeAlgo** out);

    void GetAlgoVersion(char* text) override;
    void* QueryCoreAPI() override { return m_pCoreAPI; }
    int BeginProcess() override;
    int Process(IQxDetectGrainsResult* line) override;
    // 0, or -1 without lines. The library's count clamps to 0 .. the number
    // of points handed to it.
    int EndProcess(std::vector<SQxLaserGrainsData>& out) override;
    int SetValidCount(uint32_t n) override;
    void SetExcludeLineCount(uint32_t n) override { m_nExcludeLineCount = n; }

    uint32_t GetValidCount() const { return m_nValidCount; }
    uint32_t GetDebugInfo() const { return m_nDebugInfo; }

private:
    CQxLumoDetectGrainAlgo() = default;
    ~CQxLumoDetectGrainAlgo() override;
    bool _Init();
    IQxGrainLibCore* _Core() { return static_cast<IQxGrainLibCore*>(m_pCoreAPI); }

    void* m_pCoreAPI = nullptr;
    std::vector<CQxRef<IQxDetectGrainsResult>> m_vecResults;
    uint32_t m_nDebugInfo = 0;
    std::atomic<uint32_t> m_nValidCount{0};
    uint32_t m_nDumpCount = 0;
    std::atomic<uint32_t> m_nExcludeLineCount{0};
};
