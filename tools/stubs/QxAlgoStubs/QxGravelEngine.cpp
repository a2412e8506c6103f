// Stand-in "GravelEngine.dll": counts and measures aggregates on a belt.
// The lines it receives hold only the points the detector kept above the
// belt (nearer than its filter height). Along a line the points run in y:
// points closer than 3 mm in y form a run; runs of consecutive lines that
// overlap in y are joined; each joined piece is one aggregate, ordered by
// first line and left edge. (The "x" of a feature below is that y.)
// Heights are measured from the farthest point of the batch (largest z).
// Features: dValues {length in lines, width mm, max height mm, mean height
// mm, centre x mm, volume mm^2 x lines}; fValues {centre line, left, right};
// nInts {index, point count, first line, last line}.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../../src/detectors/QxAggregateLibrary.h"  // the records and object as the library shares them
#include "QxStubPieces.h"

namespace {
constexpr double kGap = 3.0;  // mm between two points of one run

struct Run {
    int line;
    double x0, x1, hMax, hSum, vol;
    int n;
    int piece;
};
struct Piece {
    int first = 1 << 30, last = -1, n = 0;
    double x0 = 1e300, x1 = -1e300, hMax = 0, hSum = 0, vol = 0, xSum = 0, lineSum = 0;
};

class Core final : public IQxAggregateLibCore {
public:
    int CalcAggregate(_LASERLINENODE_STRUCT_* first, int) override {
        m_runs.clear();
        m_pieces.clear();
        m_lines = 0;
        if (!first) return -1;
        std::vector<double> z;
        for (auto* n = first; n; n = n->pNext)
            for (int i = 0; n->pPoints && i < n->nCount; ++i) z.push_back(n->pPoints[i].z);
        if (z.empty()) return 0;
        const double belt = *std::max_element(z.begin(), z.end());
        std::vector<qxstub::SLineSpan> lines;
        for (auto* n = first; n; n = n->pNext, ++m_lines) lines.push_back({n->nIndex, n->pPoints, n->nCount});
        std::vector<qxstub::SRun> found;
        m_pieces.resize(size_t(qxstub::FindPieces(lines, kGap, found)));
        for (const qxstub::SRun& f : found) {
            Run r{f.line, f.y0, f.y1, 0, 0, 0, f.n, f.piece};
            for (int i = 0; i < f.n; ++i) {
                const double h = belt - f.p[i].z;
                if (i > 0) r.vol += h * (f.p[i].y - f.p[i - 1].y);
                r.hMax = std::max(r.hMax, h);
                r.hSum += h;
            }
            m_runs.push_back(r);
            Piece& p = m_pieces[size_t(r.piece)];
            p.first = std::min(p.first, r.line);
            p.last = std::max(p.last, r.line);
            p.n += r.n;
            p.x0 = std::min(p.x0, r.x0);
            p.x1 = std::max(p.x1, r.x1);
            p.hMax = std::max(p.hMax, r.hMax);
            p.hSum += r.hSum;
            p.vol += r.vol;
            p.xSum += (r.x0 + r.x1) / 2 * r.n;
            p.lineSum += double(r.line) * r.n;
        }
        return 0;
    }
    int GetAggregateCount() override { return int(m_pieces.size()); }
    int GetAggregateFeatureAt(int x, int y, SQxLaserAggregateData* out) override {
        for (const Run& r : m_runs)
            if (r.line == y && x >= r.x0 - 0.5 && x <= r.x1 + 0.5) return GetAggregateFeature(r.piece, out);
        return -1;
    }
    void Reserved4() override {}
    int GetAggregateFeature(int index, SQxLaserAggregateData* out) override {
        if (!out || index < 0 || size_t(index) >= m_pieces.size()) return -1;
        const Piece& p = m_pieces[size_t(index)];
        std::memset(out, 0, sizeof *out);
        out->nValue = index;
        std::snprintf(out->szBlock1, sizeof out->szBlock1, "aggregate %d", index);
        std::snprintf(out->szBlock2, sizeof out->szBlock2, "%s", m_text1.c_str());
        const double d[6] = {double(p.last - p.first + 1), p.x1 - p.x0, p.hMax, p.hSum / p.n, p.xSum / p.n, p.vol};
        std::memcpy(out->dValues, d, sizeof d);
        out->fValues[0] = float(p.lineSum / p.n);
        out->fValues[1] = float(p.x0);
        out->fValues[2] = float(p.x1);
        out->bFlag = 1;
        const int32_t ints[4] = {index, p.n, p.first, p.last};
        std::memcpy(out->nInts, ints, sizeof ints);
        return 0;
    }
    int SaveImage(int index, const char* path, float, float, float) override {
        if (!path || index < 0 || size_t(index) >= m_pieces.size()) return -1;
        FILE* f = fopen(path, "w");
        if (!f) return -2;
        const Piece& p = m_pieces[size_t(index)];
        fprintf(f, "aggregate %d lines %d..%d x %.1f..%.1f\n", index, p.first, p.last, p.x0, p.x1);
        fclose(f);
        return 0;
    }
    void SetBaseText1(const char* t) override { m_text1 = t ? t : "(null)"; }
    const char* GetBaseText1() override { return m_text1.c_str(); }
    void SetBaseText2(const char* t) override { m_text2 = t ? t : "(null)"; }
    const char* GetBaseText2() override { return m_text2.c_str(); }
    float GetMeanValue1() override {
        return Mean([](const Piece& p) { return p.x1 - p.x0; });
    }
    float GetMeanValue2() override {
        return Mean([](const Piece& p) { return p.hMax; });
    }
    float GetMeanValue3() override {
        return Mean([](const Piece& p) { return double(p.last - p.first + 1); });
    }
    float GetMeanValue4() override {
        return Mean([](const Piece& p) { return double(p.n); });
    }
    // One pixel per line (rows) and per 1 mm of y (columns) across the pieces: 255 on a piece.
    int GetResultImage(SQxAggregateLibImage* image) override {
        if (!image || m_pieces.empty()) return -1;
        double x0 = 1e300, x1 = -1e300;
        for (const Piece& p : m_pieces) x0 = std::min(x0, p.x0), x1 = std::max(x1, p.x1);
        const uint32_t w = std::min<uint32_t>(4096, uint32_t(x1 - x0) + 1),
                       h = std::min<uint32_t>(4096, uint32_t(m_lines));
        image->nWidth = w;
        image->nHeight = h;
        image->nLength = w * h;
        image->pData = new uint8_t[image->nLength]();
        for (const Run& r : m_runs)
            for (double x = r.x0; x <= r.x1 && uint32_t(r.line) < h; x += 1.0)
                if (uint32_t c = uint32_t(x - x0); c < w) image->pData[size_t(r.line) * w + c] = 255;
        return 0;
    }
    void Reserved16() override {}
    void ReleaseResultImage(SQxAggregateLibImage* image) override {
        if (!image) return;
        delete[] image->pData;
        image->pData = nullptr;
    }
    // Level L: pieces at least 10 L mm high: {L, count, min, max, mean width}.
    SQxAggregateLibLevel GetLevelInfo(int level) override {
        SQxAggregateLibLevel l{level, 0, 0, 0, 0};
        double sum = 0, lo = 1e300, hi = 0;
        for (const Piece& p : m_pieces)
            if (p.hMax >= 10.0 * level)
                ++l.b, sum += p.x1 - p.x0, lo = std::min(lo, p.x1 - p.x0), hi = std::max(hi, p.x1 - p.x0);
        if (l.b) l.f1 = float(lo), l.f2 = float(hi), l.f3 = float(sum / l.b);
        return l;
    }
    void GetVersion(int* a, int* b, int* c) override { *a = 1, *b = 2, *c = 3; }

private:
    template <class F>
    float Mean(F f) {
        if (m_pieces.empty()) return 0.f;
        double s = 0;
        for (const Piece& p : m_pieces) s += f(p);
        return float(s / double(m_pieces.size()));
    }
    std::vector<Run> m_runs;
    std::vector<Piece> m_pieces;
    int m_lines = 0;
    std::string m_text1, m_text2;
};
int g_live = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) void* getQxAggregateAPIHandle() {
    ++g_live;
    return static_cast<IQxAggregateLibCore*>(new Core());
}
extern "C" __attribute__((visibility("default"))) void delQxAggregateAPIHandle(void* p) {
    if (!p) return;
    --g_live;
    delete static_cast<Core*>(static_cast<IQxAggregateLibCore*>(p));
}
extern "C" __attribute__((visibility("default"))) int qxStubLiveObjects() { return g_live; }
