// The aggregate algorithm object: collects the lines of one batch and, at the
// end of the batch, hands them to the aggregate library (row 8), which counts
// the aggregates and answers their features, means, levels and images. The
// library object is used under one lock; callers' getters never wait for it
// (keErrorCode_AlgoNotReady while it is held or before a batch was computed).
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "algo/QxEyeAlgoInterfaces.h"
#include "detectors/QxAggregateLibrary.h"
#include "detectors/QxDetectAggregateResult.h"
#include "kernel/QxSurface.h"

class IQxLumoAggregateAlgo : public IQxEyeAlgo {
public:
    virtual int BeginProcess() = 0;
    virtual int Process(IQxDetectAggregateResult* line) = 0;
    virtual int EndProcess() = 0;
    virtual int SetValidCount(uint32_t n) = 0;
    virtual void SetExcludeLineCount(uint32_t n) = 0;
    virtual int GetResultSurface(IQxSurfacePool* pool, IQxSurface** out) = 0;
    virtual int SetAggregateBaseInfo(const char* first, const char* second) = 0;
    virtual bool IsReady() = 0;
    virtual int GetAggregateResultCount() = 0;
    virtual int GetAggregateInfo(const SQxLv2DPoint& at, SQxLaserAggregateData& out) = 0;
    virtual int GetAggregateInfo(int index, SQxLaserAggregateData& out) = 0;
    virtual int SaveAggregateImage(int index, const char* path) = 0;
    virtual int GetAggregateMeanInfo(SQxLaserAggregateMeanInfo& out) = 0;
    virtual int GetAggregateLevelInfo(int level, SQxLaserAggregateLevelData& out) = 0;
};

class CQxLumoAggregateAlgo final : public IQxLumoAggregateAlgo {
public:
    // Needs row 8 loaded (LoadAlgo with type 6). Reads "AggregateProfile.ini"
    // of the current directory.
    static bool CreateInstance(IQxEyeAlgo** out);

    void GetAlgoVersion(char* text) override;
    void* QueryCoreAPI() override { return m_pCoreAPI; }
    int BeginProcess() override;
    int Process(IQxDetectAggregateResult* line) override;
    int EndProcess() override;
    int SetValidCount(uint32_t n) override;
    void SetExcludeLineCount(uint32_t n) override { m_nExcludeLineCount = n; }
    int GetResultSurface(IQxSurfacePool* pool, IQxSurface** out) override;
    int SetAggregateBaseInfo(const char* first, const char* second) override;
    bool IsReady() override { return m_bReady; }
    int GetAggregateResultCount() override;
    int GetAggregateInfo(const SQxLv2DPoint& at, SQxLaserAggregateData& out) override;
    int GetAggregateInfo(int index, SQxLaserAggregateData& out) override;
    int SaveAggregateImage(int index, const char* path) override;
    int GetAggregateMeanInfo(SQxLaserAggregateMeanInfo& out) override;
    int GetAggregateLevelInfo(int level, SQxLaserAggregateLevelData& out) override;

    uint32_t GetValidCount() const { return m_nValidCount; }
    uint32_t GetDebugInfo() const { return m_nDebugInfo; }

private:
    CQxLumoAggregateAlgo() = default;
    ~CQxLumoAggregateAlgo() override;
    bool _Init();
    void _ReadProfile();
    // The getters' guard: 0 with the lock held, else its code (lock released).
    int _Guard(std::unique_lock<std::mutex>& lock);
    template <class Fn>
    int _Guarded(Fn&& fn);
    IQxAggregateLibCore* _Core() { return static_cast<IQxAggregateLibCore*>(m_pCoreAPI); }

    void* m_pCoreAPI = nullptr;
    uint32_t m_nValidCount = 0;
    std::vector<CQxRef<IQxDetectAggregateResult>> m_vecResults;
    std::mutex m_mutexCore;
    std::atomic<bool> m_bReady{false};
    uint32_t m_nDebugInfo = 0;
    uint32_t m_nExcludeLineCount = 0;
    bool m_bResultValid = false;
};
