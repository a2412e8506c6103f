// Stand-in "HueTagEngine.dll": finds coloured marks in a stereo pair of
// 24-bit colour images (kind 3, B G R).
//
// A pixel belongs to a mark when it lies inside one of its image's search
// regions, its saturation is at least 0.5, its value at least 64 and its hue
// lies in the window of the parameter block (minimum > maximum wraps through
// 0). Such pixels, 4-connected, form a blob; blobs of fewer than 4 pixels are
// dropped. Left and right blobs are paired along the rows: blobs whose centre
// rows lie within 2 pixels of each other are taken in column order on both
// sides (the ordering of a stereo pair), the k-th left with the k-th right.
// Each pair's 3D position comes from the Q matrix: d = left x - right x,
// w = q14 d + q15, X = (left x + q3) / w, Y = (left y + q7) / w, Z = q11 / w.
// The list runs in the order the left blobs were met scanning the rows from
// the top, and a mark's identity is its list position. The extracted hue is
// the circular mean hue of the left blobs' pixels (-1 without marks).
// Errors: -1 for a missing image or pixel pointer, a kind other than 3 or a
// size above 16384 x 16384; -2 for a parameter block of another kind; -3 for
// a foreign reuse handle.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "../../../src/detectors/QxDetectColorMarkLibrary.h"  // the records as the library shares them

#define QX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr int kMinPixels = 4;
constexpr int64_t kMaxSide = 16384;
std::atomic<int> s_nLiveLists{0};
int s_nReuseTag = 0;

struct Blob {
    int64_t n = 0;
    double su = 0, sv = 0, ss = 0, sc = 0;  // sums of columns, rows, hue sin and cos
    qxRoi box{};
    double CU() const { return su / double(n); }
    double CV() const { return sv / double(n); }
};

// Hue in degrees [0, 360), saturation and value of one pixel.
void Hsv(const uint8_t* p, double& h, double& s, double& v) {
    const double b = p[0], g = p[1], r = p[2];
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    v = mx;
    s = mx > 0 ? (mx - mn) / mx : 0;
    const double c = mx - mn;
    if (c <= 0) {
        h = 0;
        return;
    }
    if (mx == r)
        h = 60.0 * std::fmod((g - b) / c + 6.0, 6.0);
    else if (mx == g)
        h = 60.0 * ((b - r) / c + 2.0);
    else
        h = 60.0 * ((r - g) / c + 4.0);
}

bool InWindow(double h, double lo, double hi) { return lo <= hi ? (h >= lo && h <= hi) : (h >= lo || h <= hi); }

bool ValidImage(const _QxImage* im) {
    return im && im->pData && im->nKind == 3 && im->nWidth > 0 && im->nHeight > 0 && im->nWidth <= kMaxSide &&
           im->nHeight <= kMaxSide;
}

std::vector<Blob> FindBlobs(const _QxImage& im, int32_t count, const qxRoi* rois, double lo, double hi) {
    const int64_t w = im.nWidth, h = im.nHeight;
    std::vector<uint8_t> mask(size_t(w * h), 0);  // 1 candidate, 2 taken
    for (int32_t k = 0; rois && k < count; ++k) {
        const int64_t l = std::max<int64_t>(rois[k].nLeft, 0), r = std::min<int64_t>(rois[k].nRight, w - 1);
        const int64_t t = std::max<int64_t>(rois[k].nTop, 0), b = std::min<int64_t>(rois[k].nBottom, h - 1);
        for (int64_t y = t; y <= b; ++y)
            for (int64_t x = l; x <= r; ++x) {
                double hu, s, v;
                Hsv(im.pData + 3 * (y * w + x), hu, s, v);
                if (s >= 0.5 && v >= 64 && InWindow(hu, lo, hi)) mask[size_t(y * w + x)] = 1;
            }
    }
    std::vector<Blob> blobs;
    std::vector<int64_t> stack;
    for (int64_t start = 0; start < w * h; ++start) {
        if (mask[size_t(start)] != 1) continue;
        Blob b;
        b.box = {int32_t(start % w), int32_t(start % w), int32_t(start / w), int32_t(start / w)};
        stack.assign(1, start);
        mask[size_t(start)] = 2;
        while (!stack.empty()) {
            const int64_t at = stack.back();
            stack.pop_back();
            const int64_t x = at % w, y = at / w;
            double hu, s, v;
            Hsv(im.pData + 3 * at, hu, s, v);
            ++b.n;
            b.su += double(x);
            b.sv += double(y);
            b.ss += std::sin(hu * M_PI / 180.0);
            b.sc += std::cos(hu * M_PI / 180.0);
            b.box.nLeft = std::min(b.box.nLeft, int32_t(x));
            b.box.nRight = std::max(b.box.nRight, int32_t(x));
            b.box.nTop = std::min(b.box.nTop, int32_t(y));
            b.box.nBottom = std::max(b.box.nBottom, int32_t(y));
            const int64_t next[4] = {x > 0 ? at - 1 : -1, x + 1 < w ? at + 1 : -1, y > 0 ? at - w : -1,
                                     y + 1 < h ? at + w : -1};
            for (int64_t n : next)
                if (n >= 0 && mask[size_t(n)] == 1) {
                    mask[size_t(n)] = 2;
                    stack.push_back(n);
                }
        }
        if (b.n >= kMinPixels) blobs.push_back(b);
    }
    return blobs;  // in the order met, rows from the top
}

// The k-th blob in column order of the row group of `of` (blobs whose centre
// rows lie within 2 pixels of its own), and that group's members.
std::vector<size_t> RowGroup(const std::vector<Blob>& blobs, double row) {
    std::vector<size_t> g;
    for (size_t i = 0; i < blobs.size(); ++i)
        if (std::fabs(blobs[i].CV() - row) <= 2.0) g.push_back(i);
    std::sort(g.begin(), g.end(), [&](size_t a, size_t b) { return blobs[a].CU() < blobs[b].CU(); });
    return g;
}
}  // namespace

QX_EXPORT void* qxInitializeSysReuseInfo(int32_t, int32_t* error, int32_t) {
    if (error) *error = 0;
    return &s_nReuseTag;
}

QX_EXPORT void qxDestroySysReuseInfo(void*) {}

QX_EXPORT int64_t qxGetMemPoolSize(int32_t) { return 0; }

QX_EXPORT void qxGetSdkVer(qxSdkVersion* v) {
    if (v) *v = {2, 4, 6, 0, 8000000001LL};
}

QX_EXPORT void qxLv_freeQx3DObjectList(qx3D_Object* list) {
    while (list) {
        qx3D_Object* next = list->pNext;
        delete list;
        --s_nLiveLists;
        list = next;
    }
}

// Marks handed out and not yet freed (a test control).
QX_EXPORT int qxStubLiveObjects() { return s_nLiveLists; }

QX_EXPORT qx3D_Object* qxLv_extractColorMark(const _QxImage* left, const _QxImage* right, int32_t nLeft,
                                             const qxRoi* leftRois, int32_t nRight, const qxRoi* rightRois,
                                             const qxDMPara* para, const double* q, void* reuse, int32_t* error,
                                             double* hue, int32_t, uint32_t) {
    int32_t err = 0;
    if (!ValidImage(left) || !ValidImage(right) || !q)
        err = -1;
    else if (!para || para->nKind != kQxDMParaKind || !para->pBlock)
        err = -2;
    else if (reuse != &s_nReuseTag)
        err = -3;
    if (error) *error = err;
    if (hue) *hue = -1.0;
    if (err) return nullptr;
    double lo = 0, hi = 0;
    std::memcpy(&lo, para->pBlock + kQxDMParaMinHue, sizeof lo);
    std::memcpy(&hi, para->pBlock + kQxDMParaMaxHue, sizeof hi);
    const std::vector<Blob> lb = FindBlobs(*left, nLeft, leftRois, lo, hi);
    const std::vector<Blob> rb = FindBlobs(*right, nRight, rightRois, lo, hi);
    qx3D_Object* head = nullptr;
    qx3D_Object** tail = &head;
    double ss = 0, sc = 0;
    int32_t id = 0;
    for (size_t i = 0; i < lb.size(); ++i) {
        const std::vector<size_t> lg = RowGroup(lb, lb[i].CV()), rg = RowGroup(rb, lb[i].CV());
        const size_t k = size_t(std::find(lg.begin(), lg.end(), i) - lg.begin());
        if (k >= rg.size()) continue;  // no partner on the right
        const Blob &a = lb[i], &b = rb[rg[k]];
        auto* o = new (std::nothrow) qx3D_Object();
        if (!o) break;
        ++s_nLiveLists;
        o->nID = id++;
        o->sLeftBox = a.box;
        o->sRightBox = b.box;
        o->dLeftX = a.CU();
        o->dLeftY = a.CV();
        o->dRightX = b.CU();
        o->dRightY = b.CV();
        const double d = o->dLeftX - o->dRightX, w = q[14] * d + q[15];
        o->dX = (o->dLeftX + q[3]) / w;
        o->dY = (o->dLeftY + q[7]) / w;
        o->dZ = q[11] / w;
        *tail = o;
        tail = &o->pNext;
        ss += a.ss;
        sc += a.sc;
    }
    if (head && hue) {
        const double h = std::atan2(ss, sc) * 180.0 / M_PI;
        *hue = h < 0 ? h + 360.0 : h;
    }
    return head;
}
