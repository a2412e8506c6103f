/*
 * Gathers per-line point results between BeginProcess and EndProcess, then has the library core
 * count grains over all points at once. Each Process call only stores a reference; the merging,
 * counting and record building happen in EndProcess. The core is created in _Init and deleted in
 * the destructor. The expected grain count does not change the result: it only decides whether a
 * debug dump is written.
 */
#include "detectors/QxLumoGrainAlgo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "detectors/QxDetectLineBatch.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
QxLineBatch::SCoreEntries s_sEntries{4, "getQxCounterAPIHandle", "delQxCounterAPIHandle"};  // row 4
}  // namespace

bool CQxLumoDetectGrainAlgo::CreateInstance(IQxEyeAlgo** out) {
    return QxHandOut(new (std::nothrow) CQxLumoDetectGrainAlgo(), out,
                     [](CQxLumoDetectGrainAlgo* a) { return a->_Init(); });
}

QX_FOREIGN_CALL bool CQxLumoDetectGrainAlgo::_Init() {
    m_pCoreAPI = QxLineBatch::CreateCore(s_sEntries);
    const bool ok = m_pCoreAPI != nullptr;
    if (ok) {
        // Read through a plain variable because the member is atomic and the profile reader is
        // given a uint32_t pointer.
        uint32_t valid = 0;
        QxLineBatch::ReadProfile("GrainProfile", {{"DebugInfo", &m_nDebugInfo}, {"GrainCount", &valid}});
        m_nValidCount = valid;
    }
    QxLogUtils::PrintLog(3, "Init Algo %s\r\n", ok ? "true" : "false");
    return ok;
}

QX_FOREIGN_CALL CQxLumoDetectGrainAlgo::~CQxLumoDetectGrainAlgo() {
    m_vecResults.clear();
    QxLineBatch::DeleteCore(s_sEntries, m_pCoreAPI);
    m_pCoreAPI = nullptr;
}

QX_FOREIGN_CALL void CQxLumoDetectGrainAlgo::GetAlgoVersion(char* text) {
    if (!text || !m_pCoreAPI) return;
    int a = 0, b = 0, c = 0;
    _Core()->GetVersion(&a, &b, &c);
    // The caller's buffer must hold at least 64 bytes.
    std::snprintf(text, 64, "%d.%d.%d", a, b, c);
}

int CQxLumoDetectGrainAlgo::BeginProcess() {
    m_vecResults.clear();
    return 0;
}

int CQxLumoDetectGrainAlgo::Process(IQxDetectGrainsResult* line) {
    // The stored reference stays until the next BeginProcess or destruction. EndProcess does not
    // drop it, so a batch started without BeginProcess would count the old lines again.
    if (line) m_vecResults.push_back(CQxRef<IQxDetectGrainsResult>::Share(line));
    return 0;
}

int CQxLumoDetectGrainAlgo::SetValidCount(uint32_t n) {
    m_nValidCount = n;
    return 0;
}

QX_FOREIGN_CALL int CQxLumoDetectGrainAlgo::EndProcess(std::vector<SQxLaserGrainsData>& out) {
    const uint64_t lines = m_vecResults.size();
    if (lines == 0) return -1;
    const uint64_t exclude = m_nExcludeLineCount;
    // The excluded lines are cut from both ends: 10 lines with 2 excluded leave indexes 2 to 7,
    // while 5 excluded leave nothing and return 0 with out untouched. The 64-bit type keeps the
    // doubling from overflowing.
    if (2 * exclude >= lines) return 0;
    QxLogUtils::PrintLog(3, "Begin Calc Grain Count");
    const size_t first = size_t(exclude), end = size_t(lines - exclude);
    uint64_t total = 0;
    for (size_t i = first; i < end; ++i) {
        int n = 0;
        m_vecResults[i]->GetProcess3DResult(n);
        total += uint64_t(std::max(n, 0));
    }
    // The core takes its point count as an int, so a larger total is refused before memory is
    // reserved.
    if (total == 0 || total > uint64_t(INT32_MAX)) return 0;
    std::vector<SQxLv3DPosition> points;
    points.reserve(size_t(total));
    for (size_t i = first; i < end; ++i) {
        int n = 0;
        const SQxLv3DPosition* p = m_vecResults[i]->GetProcess3DResult(n);
        if (p && n > 0) points.insert(points.end(), p, p + n);
    }
    const int count = int(points.size());
    if (m_nDebugInfo & 1) _Core()->SaveGrainPoints(points.data(), count, "Crash");
    int64_t found = 0;
    // A failed calculation leaves found at 0, so out is emptied below and the call still returns
    // 0.
    if (_Core()->CalcGrains(points.data(), count, 0) != -1) found = _Core()->GetGrainCount();
    // A grain holds at least one point: a count outside 0 .. points is the
    // library's fault and is clamped.
    if (found < 0 || found > count) {
        QxLogUtils::PrintLog(2, "Grain Count %lld Out Of Range, Clamped", (long long)found);
        found = std::clamp<int64_t>(found, 0, count);
    }
    // Bit 1 of DebugInfo dumps batches whose count differs from the expected one; bit 0 above
    // dumps every batch that gets this far.
    if (uint64_t(found) != m_nValidCount && (m_nDebugInfo & 2)) {
        const std::string dir = QxFilesUtils::GetCurrentPath() + "/Incorrect";
        if (QxFilesUtils::DoesDirExist(dir.c_str()) != 0) QxFilesUtils::CreateDir(dir.c_str());
        char name[64];
        std::snprintf(name, sizeof name, "/Incorrect_%u", m_nDumpCount++);
        _Core()->SaveGrainPoints(points.data(), count, (dir + name).c_str());
    }
    const size_t n = size_t(found);
    out.assign(n, SQxLaserGrainsData{});
    if (n > 0) {
        std::vector<SQxGrainLibSummary> summaries(n);  // zeroed
        std::vector<SQxGrainLibPoints> blocks(n);
        // The core fills the records through arrays of pointers. The vectors are sized once, so
        // the addresses taken here stay valid.
        std::vector<SQxGrainLibSummary*> summaryPtrs(n);
        std::vector<SQxGrainLibPoints*> blockPtrs(n);
        for (size_t i = 0; i < n; ++i) {
            summaryPtrs[i] = &summaries[i];
            blockPtrs[i] = &blocks[i];
        }
        _Core()->GetGrainResults(summaryPtrs.data(), blockPtrs.data());
        for (size_t i = 0; i < n; ++i) {
            SQxLaserGrainsData& g = out[i];
            const float* v = summaries[i].fValues;
            g.nIndex = int32_t(i);
            // The first three values change places: {a, b, c, d} from the library becomes {c, a,
            // b, d}.
            g.fValues[0] = v[2];
            g.fValues[1] = v[0];
            g.fValues[2] = v[1];
            g.fValues[3] = v[3];
            std::memcpy(g.sPoints, blocks[i].sPoints, sizeof g.sPoints);
        }
    }
    QxLogUtils::PrintLog(3, "End Calc Grain Count");
    return 0;
}
