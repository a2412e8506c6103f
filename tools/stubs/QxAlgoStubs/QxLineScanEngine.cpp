// Stand-in "LineScanEngine.dll": finds the laser line in a left and a right
// camera image, row by row (the brightest column of each eye's ROI at or
// above the laser threshold, refined to the centroid of its neighbours), and
// triangulates each pair through the Q matrix: [X Y Z W] = Q [x y d 1] with
// d = x(left) - x(right). The object list has the layout the library's
// callers read: one object, its first point at byte 584, the next object at
// 592; a point's image coordinates at 8/16 and 32/40, x, y, z at 56/64/72
// and the next point at 104.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#define QX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_live{0};
constexpr uint32_t kReuseMagic = 0x5C4E;

struct Image {
    int32_t channels, width, height;
    const uint8_t* data;
};
struct Version {
    uint32_t major, minor, patch;
    uint64_t build;
};
struct Reuse {
    uint32_t magic = kReuseMagic;
};

template <class T>
void Put(uint8_t* rec, size_t at, T v) {
    std::memcpy(rec + at, &v, sizeof v);
}

uint32_t Pixel(const Image& im, int x, int y) {
    const uint8_t* p = im.data + (size_t(y) * im.width + x) * size_t(im.channels);
    uint32_t s = 0;
    for (int c = 0; c < im.channels; ++c) s += p[c];
    return s / uint32_t(im.channels);
}

// The laser's column in row y between [x0, x1), or false below threshold.
bool Peak(const Image& im, const int32_t roi[4], int y, uint32_t threshold, double& x) {
    const int x0 = roi[0] < 0 ? 0 : roi[0];
    const int x1 = roi[1] > im.width ? im.width : roi[1];
    int best = -1;
    uint32_t v = 0;
    for (int i = x0; i < x1; ++i)
        if (uint32_t p = Pixel(im, i, y); p > v) v = p, best = i;
    if (best < 0 || v < threshold || v == 0) return false;
    double s = 0, w = 0;
    for (int i = best - 2; i <= best + 2; ++i) {
        if (i < x0 || i >= x1) continue;
        const double p = Pixel(im, i, y);
        s += p * i;
        w += p;
    }
    x = s / w;
    return true;
}

bool Valid(const Image* im) {
    return im && im->data && im->width > 0 && im->height > 0 && (im->channels == 1 || im->channels == 3);
}
}  // namespace

QX_EXPORT void* qxInitializeSysReuseInfo(int, int* error) {
    if (error) *error = 0;
    ++g_live;
    return new Reuse();
}
QX_EXPORT void qxDestroySysReuseInfo(void* reuse) {
    if (!reuse) return;
    --g_live;
    delete static_cast<Reuse*>(reuse);
}
QX_EXPORT void qxGetSdkVer(Version* v) {
    if (v) *v = {2, 5, 1, 20190125ull};
}

QX_EXPORT void* qxLaserScanAG5(const Image* left, const Image* right, const uint8_t* param, int, int, void* reuse,
                               int* count, int mode, const double* q, int interval) {
    if (count) *count = 0;
    if (!Valid(left) || !Valid(right) || !param || !q || mode != 1010 || interval <= 0 || !reuse ||
        static_cast<Reuse*>(reuse)->magic != kReuseMagic)
        return nullptr;
    int32_t roiL[4], roiR[4];
    std::memcpy(roiL, param + 40, sizeof roiL);
    std::memcpy(roiR, param + 56, sizeof roiR);
    const uint32_t threshold = param[72];
    const int top = roiL[2] < 0 ? 0 : roiL[2];
    int bottom = roiL[3] > left->height ? left->height : roiL[3];
    if (bottom > right->height) bottom = right->height;
    uint8_t* object = static_cast<uint8_t*>(calloc(1, 600));
    ++g_live;
    uint8_t** link = reinterpret_cast<uint8_t**>(object + 584);
    int n = 0;
    for (int y = top; y < bottom; y += interval) {
        double xl, xr;
        if (!Peak(*left, roiL, y, threshold, xl) || !Peak(*right, roiR, y, threshold, xr)) continue;
        const double in[4] = {xl, double(y), xl - xr, 1.0};
        double o[4] = {};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) o[r] += q[r * 4 + c] * in[c];
        if (o[3] == 0.0) continue;
        uint8_t* pt = static_cast<uint8_t*>(calloc(1, 112));
        Put(pt, 8, xl);
        Put(pt, 16, double(y));
        Put(pt, 32, xr);
        Put(pt, 40, double(y));
        Put(pt, 56, o[0] / o[3]);
        Put(pt, 64, o[1] / o[3]);
        Put(pt, 72, o[2] / o[3]);
        std::memcpy(link, &pt, sizeof pt);
        link = reinterpret_cast<uint8_t**>(pt + 104);
        ++n;
    }
    if (count) *count = n;
    return object;
}

QX_EXPORT void qxDestroyQx3DObjList(void* list) {
    for (uint8_t* o = static_cast<uint8_t*>(list); o;) {
        uint8_t* p;
        std::memcpy(&p, o + 584, sizeof p);
        while (p) {
            uint8_t* next;
            std::memcpy(&next, p + 104, sizeof next);
            free(p);
            p = next;
        }
        uint8_t* nextObj;
        std::memcpy(&nextObj, o + 592, sizeof nextObj);
        free(o);
        --g_live;
        o = nextObj;
    }
}

QX_EXPORT int qxStubLiveObjects() { return g_live; }
