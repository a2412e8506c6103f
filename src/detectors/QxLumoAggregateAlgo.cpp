/*
 * Gathers the lines of a batch, chains them into a linked list for the aggregate library and
 * serves the library's answers afterwards. BeginProcess empties the batch, Process adds lines,
 * EndProcess runs the calculation and only then opens the getters. Most getters pass through
 * _Guarded, which checks the ready flag, takes the core's lock without waiting and checks that
 * aggregates were found. The calculation holds the same lock, so a getter called meanwhile returns
 * at once with a code.
 */
#include "detectors/QxLumoAggregateAlgo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "algo/QxEyeAlgoLibUtils.h"
#include "detectors/QxDetectLineBatch.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxImageUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
// CreateCore and DeleteCore are given the same record, so the library object is made and deleted
// through one pair of entries.
QxLineBatch::SCoreEntries s_sEntries{8, "getQxAggregateAPIHandle", "delQxAggregateAPIHandle"};  // row 8

void CopyText(char* to, const char* from, size_t size) { std::snprintf(to, size, "%s", from ? from : ""); }
}  // namespace

bool CQxLumoAggregateAlgo::CreateInstance(IQxEyeAlgo** out) {
    return QxHandOut(new (std::nothrow) CQxLumoAggregateAlgo(), out,
                     [](CQxLumoAggregateAlgo* a) { return a->_Init(); });
}

QX_FOREIGN_CALL bool CQxLumoAggregateAlgo::_Init() {
    m_pCoreAPI = QxLineBatch::CreateCore(s_sEntries);
    const bool ok = m_pCoreAPI != nullptr;
    if (ok) {
        _ReadProfile();
        int a = 0, b = 0, c = 0;
        _Core()->GetVersion(&a, &b, &c);
        QxLogUtils::PrintLog(3, "Aggregate SDK Version:%d.%d.%d", a, b, c);
    }
    QxLogUtils::PrintLog(3, "Init Algo %s\r\n", ok ? "true" : "false");
    return ok;
}

void CQxLumoAggregateAlgo::_ReadProfile() {
    QxLineBatch::ReadProfile("AggregateProfile", {{"DebugInfo", &m_nDebugInfo}, {"ValidCount", &m_nValidCount}});
}

QX_FOREIGN_CALL CQxLumoAggregateAlgo::~CQxLumoAggregateAlgo() {
    // The library object is deleted while the collected lines are still referenced; the lines are
    // released after it.
    QxLineBatch::DeleteCore(s_sEntries, m_pCoreAPI);
    m_pCoreAPI = nullptr;
    m_vecResults.clear();
}

QX_FOREIGN_CALL void CQxLumoAggregateAlgo::GetAlgoVersion(char* text) {
    if (!text || !m_pCoreAPI) return;
    int a = 0, b = 0, c = 0;
    _Core()->GetVersion(&a, &b, &c);
    // The caller's buffer has to hold at least 64 bytes; a longer text would be cut and still
    // terminated.
    std::snprintf(text, 64, "%d.%d.%d", a, b, c);
}

// Closes the getters until the next successful EndProcess: with m_bReady false they answer
// keErrorCode_AlgoNotReady. The exclude count and the valid count are settings and survive from
// batch to batch.
int CQxLumoAggregateAlgo::BeginProcess() {
    m_bResultValid = false;
    m_vecResults.clear();
    m_bReady = false;
    return 0;
}

int CQxLumoAggregateAlgo::Process(IQxDetectAggregateResult* line) {
    // A null line is skipped and still answered with 0. The shared reference keeps the line's
    // object alive until the batch is cleared, because EndProcess reads its points only later.
    if (line) m_vecResults.push_back(CQxRef<IQxDetectAggregateResult>::Share(line));
    return 0;
}

int CQxLumoAggregateAlgo::SetValidCount(uint32_t n) {
    m_nValidCount = n;
    return 0;
}

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::EndProcess() {
    const uint64_t lines = m_vecResults.size();
    if (lines == 0 || 2 * uint64_t(m_nExcludeLineCount) >= lines) return keErrorCode_TooFewLines;
    QxLogUtils::PrintLog(3, "Begin Calc Aggregate Count");
    const size_t first = m_nExcludeLineCount, end = size_t(lines - m_nExcludeLineCount);
    std::vector<_LASERLINENODE_STRUCT_> nodes(end - first);
    for (size_t i = first; i < end; ++i) {
        _LASERLINENODE_STRUCT_& n = nodes[i - first];
        n = {};
        // Nodes are numbered from 0 after the excluded lines, not by their place in the batch.
        n.nIndex = int32_t(i - first);
        int count = 0;
        n.pPoints = m_vecResults[i]->GetLaser3DResult(count);
        n.nCount = count;
        n.nTimeStamp = m_vecResults[i]->GetTimeStamp();
        // The vector has its final size before the loop, so the addresses of its elements stay
        // good as links; the last node ends the chain with null.
        n.pNext = i + 1 < end ? &nodes[i - first + 1] : nullptr;
    }
    int found = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutexCore);
        // Only -1 counts as a failed calculation, and found then stays 0. A count of 0 also leaves
        // the result invalid: the object becomes ready, but the guarded getters answer
        // keErrorCode_TooFewLines.
        if (_Core()->CalcAggregate(nodes.data(), 0) != -1) found = _Core()->GetAggregateCount();
        m_bResultValid = found != 0;
    }
    m_bReady = true;
    QxLogUtils::PrintLog(3, "End Calc Aggregate Count %d", found);
    return 0;
}

// The order of the tests decides the code a caller sees: no computed batch or a busy core gives
// keErrorCode_AlgoNotReady, a batch without aggregates keErrorCode_TooFewLines. m_bResultValid is
// read only with the lock held, since EndProcess writes it under the same lock.
int CQxLumoAggregateAlgo::_Guard(std::unique_lock<std::mutex>& lock) {
    if (!m_bReady) return keErrorCode_AlgoNotReady;
    lock = std::unique_lock<std::mutex>(m_mutexCore, std::try_to_lock);
    if (!lock.owns_lock()) return keErrorCode_AlgoNotReady;
    if (!m_bResultValid) {
        lock.unlock();
        return keErrorCode_TooFewLines;
    }
    return 0;
}

template <class Fn>
int CQxLumoAggregateAlgo::_Guarded(Fn&& fn) {
    // The lock lives until fn has returned, so the whole library call runs under it, and fn's
    // result becomes the getter's result.
    std::unique_lock<std::mutex> lock;
    if (int rc = _Guard(lock)) return rc;
    return fn(_Core());
}

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::SetAggregateBaseInfo(const char* first, const char* second) {
    // Only the lock is needed here, not a computed batch, so the texts can be set before the first
    // EndProcess. While the core is busy neither text is changed.
    std::unique_lock<std::mutex> lock(m_mutexCore, std::try_to_lock);
    if (!lock.owns_lock()) return keErrorCode_AlgoNotReady;
    _Core()->SetBaseText1(first ? first : "");
    _Core()->SetBaseText2(second ? second : "");
    return 0;
}

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::GetAggregateResultCount() {
    std::unique_lock<std::mutex> lock;
    // Any refusal of the guard becomes 0, so a caller cannot tell a busy core from a batch without
    // aggregates by this count.
    if (_Guard(lock) != 0) return 0;
    return _Core()->GetAggregateCount();
}

namespace {
// The library's record with the second and third final integers exchanged.
void CopyFeature(const SQxLaserAggregateData& lib, SQxLaserAggregateData& out) {
    out.nValue = lib.nValue;
    std::memcpy(out.szBlock1, lib.szBlock1, sizeof out.szBlock1);
    std::memcpy(out.szBlock2, lib.szBlock2, sizeof out.szBlock2);
    std::memcpy(out.dValues, lib.dValues, sizeof out.dValues);
    std::memcpy(out.fValues, lib.fValues, sizeof out.fValues);
    out.bFlag = lib.bFlag;
    out.nInts[0] = lib.nInts[0];
    // Library integers 10, 20, 30, 40 arrive as 10, 30, 20, 40.
    out.nInts[1] = lib.nInts[2];
    out.nInts[2] = lib.nInts[1];
    out.nInts[3] = lib.nInts[3];
}
}  // namespace

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::GetAggregateInfo(const SQxLv2DPoint& at, SQxLaserAggregateData& out) {
    return _Guarded([&](IQxAggregateLibCore* core) {
        SQxLaserAggregateData lib{};
        const int rc = core->GetAggregateFeatureAt(at.x, at.y, &lib);
        // out is written only on success; with another status the caller's record stays as it was
        // and the library's code is passed on.
        if (rc == 0) {
            QxLogUtils::PrintLog(3, "Get Aggregate Feature");
            CopyFeature(lib, out);
        }
        return rc;
    });
}

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::GetAggregateInfo(int index, SQxLaserAggregateData& out) {
    return _Guarded([&](IQxAggregateLibCore* core) {
        SQxLaserAggregateData lib{};
        const int rc = core->GetAggregateFeature(index, &lib);
        if (rc == 0) {
            QxLogUtils::PrintLog(3, "Get Aggregate Feature");
            CopyFeature(lib, out);
        }
        return rc;
    });
}

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::SaveAggregateImage(int index, const char* path) {
    return _Guarded([&](IQxAggregateLibCore* core) { return core->SaveImage(index, path, 100.0f, 200.0f, 100.0f); });
}

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::GetAggregateMeanInfo(SQxLaserAggregateMeanInfo& out) {
    return _Guarded([&](IQxAggregateLibCore* core) {
        QxLogUtils::PrintLog(3, "Get Aggregate Mean");
        // Texts longer than the fields are cut and terminated by CopyText; a null text becomes an
        // empty one.
        CopyText(out.szBaseText2, core->GetBaseText2(), sizeof out.szBaseText2);
        CopyText(out.szBaseText1, core->GetBaseText1(), sizeof out.szBaseText1);
        out.fMean[0] = core->GetMeanValue1();
        out.fMean[1] = core->GetMeanValue2();
        out.fMean[2] = core->GetMeanValue3();
        out.fMean[3] = core->GetMeanValue4();
        return 0;
    });
}

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::GetAggregateLevelInfo(int level, SQxLaserAggregateLevelData& out) {
    return _Guarded([&](IQxAggregateLibCore* core) {
        QxLogUtils::PrintLog(3, "Get Aggregate Level");
        const SQxAggregateLibLevel l = core->GetLevelInfo(level);
        out.nValue1 = l.a;
        out.nValue2 = l.b;
        out.fValue1 = l.f1;
        out.fValue2 = l.f2;
        out.fValue3 = l.f3;
        return 0;
    });
}

QX_FOREIGN_CALL int CQxLumoAggregateAlgo::GetResultSurface(IQxSurfacePool* pool, IQxSurface** out) {
    return _Guarded([&](IQxAggregateLibCore* core) {
        SQxAggregateLibImage image{};
        int rc = -1;
        if (core->GetResultImage(&image) == 0) {
            QxLogUtils::PrintLog(3, "Get Surface Success");
            CQxRef<IQxSurface> s;
            // Width times height is computed in 64 bits and compared with the length the library
            // reports, so an image whose buffer is too short for its size is refused before a
            // surface is asked for. Each failed condition leaves rc at -1 and *out untouched.
            const uint64_t need = uint64_t(image.nWidth) * image.nHeight;
            SQxLockMemory mem;
            if (pool && out && image.pData && need <= image.nLength &&
                pool->QuerySurface(image.nWidth, image.nHeight, keLvImageType_Mono8, s.put()) && s &&
                s->LockSurface(mem)) {
                std::memcpy(mem.data, image.pData, std::min<uint64_t>(mem.size, image.nLength));
                s->UnLockSurface();
                if (m_nDebugInfo & 4)
                    QxImageUtils::SaveImage(s.get(), QxFilesUtils::MakeCurDirFileName("Crash", "bmp").c_str(),
                                            {image.nWidth, image.nHeight});
                *out = s.detach();
                rc = 0;
            }
        }
        // Has to come after the copy, which still reads image.pData. It runs when GetResultImage
        // failed as well, with the record zeroed beforehand.
        core->ReleaseResultImage(&image);
        return rc;
    });
}
