// Stand-in grain library "kornix": counts and measures grains on a belt from
// the kept points of a batch (nearer than the detector's filter height), one
// array in which every line's points are numbered from 0: a point numbered
// 0 (or not above the one before) starts the next line. Lines without kept
// points are not in the array, so runs either side of such a line count as
// consecutive. Grains are the pieces of QxStubPieces.h (3 mm gap in y).
// Summary of a grain: {width (y extent, mm), length (lines), nearest z (mm),
// point count}; its eight points are the corners of its bounding box, corner
// i taking the larger x when bit 0 is set, the larger y for bit 1 and the
// larger z for bit 2. SaveGrainPoints writes "<name>.txt": the count, then
// one "index x y z" line per point.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../../src/detectors/QxDetectGrainLibrary.h"  // the records and object as the library shares them
#include "QxStubPieces.h"

namespace {
constexpr double kGap = 3.0;  // mm between two points of one run

struct Grain {
    int first = 1 << 30, last = -1, n = 0;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
};

int g_live = 0;
int g_forcedCount = 0;  // non-zero: GetGrainCount answers it (test control)

class Core final : public IQxGrainLibCore {
public:
    void Reserved1() override {}
    int CalcGrains(SQxLv3DPosition* points, int count, int) override {
        m_grains.clear();
        if (!points || count <= 0) return -1;
        std::vector<qxstub::SLineSpan> lines;
        for (int i = 0; i < count; ++i) {
            if (i == 0 || points[i].nIndex <= points[i - 1].nIndex) lines.push_back({int(lines.size()), points + i, 0});
            ++lines.back().n;
        }
        std::vector<qxstub::SRun> runs;
        m_grains.resize(size_t(qxstub::FindPieces(lines, kGap, runs)));
        for (const qxstub::SRun& r : runs) {
            Grain& g = m_grains[size_t(r.piece)];
            g.first = std::min(g.first, r.line);
            g.last = std::max(g.last, r.line);
            g.n += r.n;
            for (int i = 0; i < r.n; ++i) {
                const double v[3] = {r.p[i].x, r.p[i].y, r.p[i].z};
                for (int k = 0; k < 3; ++k) g.lo[k] = std::min(g.lo[k], v[k]), g.hi[k] = std::max(g.hi[k], v[k]);
            }
        }
        return 0;
    }
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void SaveGrainPoints(SQxLv3DPosition* points, int count, const char* name) override {
        if (!name) return;
        FILE* f = std::fopen((std::string(name) + ".txt").c_str(), "w");
        if (!f) return;
        std::fprintf(f, "%d\n", count);
        for (int i = 0; points && i < count; ++i)
            std::fprintf(f, "%d %.4f %.4f %.4f\n", points[i].nIndex, points[i].x, points[i].y, points[i].z);
        std::fclose(f);
    }
    int GetGrainCount() override { return g_forcedCount ? g_forcedCount : int(m_grains.size()); }
    void Reserved8() override {}
    void GetGrainResults(SQxGrainLibSummary** summaries, SQxGrainLibPoints** points) override {
        const size_t n = std::min<size_t>(m_grains.size(), size_t(std::max(GetGrainCount(), 0)));
        for (size_t i = 0; i < n; ++i) {
            const Grain& g = m_grains[i];
            if (summaries && summaries[i])
                *summaries[i] = {{float(g.hi[1] - g.lo[1]), float(g.last - g.first + 1), float(g.lo[2]), float(g.n)}};
            if (points && points[i])
                for (int c = 0; c < 8; ++c)
                    points[i]->sPoints[c] = {c & 1 ? g.hi[0] : g.lo[0], c & 2 ? g.hi[1] : g.lo[1],
                                             c & 4 ? g.hi[2] : g.lo[2]};
        }
    }
    void GetVersion(int* a, int* b, int* c) override { *a = 1, *b = 2, *c = 3; }

private:
    std::vector<Grain> m_grains;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) void* getQxCounterAPIHandle() {
    ++g_live;
    return static_cast<IQxGrainLibCore*>(new Core());
}
extern "C" __attribute__((visibility("default"))) void delQxCounterAPIHandle(void* p) {
    if (!p) return;
    --g_live;
    delete static_cast<Core*>(static_cast<IQxGrainLibCore*>(p));
}
extern "C" __attribute__((visibility("default"))) int qxStubLiveObjects() { return g_live; }
extern "C" __attribute__((visibility("default"))) void qxStubGrainForceCount(int n) { g_forcedCount = n; }
