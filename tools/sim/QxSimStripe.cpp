// The laser stripe in the left and right camera images: every scene point
// seen through the sensor's Q matrix ([X Y Z W] = Q [x y d 1], d = x(left) -
// x(right)) lands at column x in row y of the left image and at x - d in the
// right one. Each image row shows the stripe of the point that falls
// nearest to the row's centre, as a Gaussian profile across the row (sigma
// kSigma pixels, peak kPeak); everything else is black, so that a host
// extraction can be checked against the scene's points.
#include <cmath>
#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimFrames.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {
constexpr double kSigma = 1.0, kPeak = 250.0;

// Inverse of a 4 x 4 matrix (row-major) by Gauss-Jordan elimination; false
// when it is singular.
bool Invert(const double* m, double* inv) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int best = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
        if (std::fabs(a[best][c]) < 1e-15) return false;
        if (best != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[best][k]);
        const double p = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) inv[r * 4 + c] = a[r][c + 4];
    return true;
}

void Profile(Bytes& image, uint32_t width, uint32_t row, double centre) {
    const int64_t c = std::llround(centre);
    for (int64_t x = c - 4; x <= c + 4; ++x) {
        if (x < 0 || x >= int64_t(width)) continue;
        const double d = double(x) - centre;
        const double v = kPeak * std::exp(-d * d / (2 * kSigma * kSigma));
        image[size_t(row) * width + size_t(x)] = uint8_t(std::lround(v));
    }
}
}  // namespace

bool StripeImagePosition(const double* q, const Point& p, double& x, double& y, double& d) {
    double inv[16];
    if (!Invert(q, inv)) return false;
    const double in[4] = {p.x, p.y, p.z, 1.0};
    double o[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) o[r] += inv[r * 4 + c] * in[c];
    if (o[3] == 0.0) return false;
    x = o[0] / o[3];
    y = o[1] / o[3];
    d = o[2] / o[3];
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(d);
}

void DrawLaserStripe(LaserFrameSpec& spec, const double* q) {
    const uint32_t w = spec.imageWidth, h = spec.imageHeight;
    spec.leftImage.assign(size_t(w) * h, 0);
    spec.rightImage.assign(size_t(w) * h, 0);
    std::vector<double> best(h, 1.0), xl(h, 0.0), xr(h, 0.0);
    for (const Point& p : spec.points) {
        double x, y, d;
        if (!StripeImagePosition(q, p, x, y, d)) continue;
        const double row = std::floor(y + 0.5);
        if (row < 0 || row >= double(h)) continue;
        const double off = std::fabs(y - row);
        const size_t r = size_t(row);
        if (off < best[r]) best[r] = off, xl[r] = x, xr[r] = x - d;
    }
    for (uint32_t r = 0; r < h; ++r) {
        if (best[r] > 0.5) continue;
        Profile(spec.leftImage, w, r, xl[r]);
        Profile(spec.rightImage, w, r, xr[r]);
    }
}

std::vector<double> StripeQMatrix(SimModel& model) {
    if (!model.Config().stripe) return {};
    const Bytes b = model.Regs().Get(reg::QMatrix).value_or(Bytes());
    if (b.size() < 128) return {};
    std::vector<double> q(16);
    std::memcpy(q.data(), b.data(), 128);
    return q;
}

}  // namespace qxsim
