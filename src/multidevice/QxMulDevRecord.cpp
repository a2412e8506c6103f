/*
 * Turns the device record and the label record into bytes and back, in the caller's buffer. Both
 * records open and close with the same marker, so a decode succeeds only if the fields between
 * them end exactly where the closing marker starts. The readers and writers chain bounded cursor
 * steps and stop at the first that fails, leaving whatever was stored before it.
 */
#include "multidevice/QxMulDevRecord.h"

#include <cstring>

namespace {

// Markers are stored with their terminating NUL: 39 bytes.
const char kDevDataGUID[] = "{96FEAE2B-C468-4B76-92FF-B81A0833D31D}";
const char kLabelGUID[] = "{43A74087-9F02-4C7D-B8FB-8D145803BB8B}";
constexpr size_t kMarkerLen = sizeof(kDevDataGUID);
static_assert(kMarkerLen == 39 && sizeof(kLabelGUID) == 39, "markers are 39 bytes");

// Bounded little-endian reader; every take fails once the bytes run out.
struct CReader {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool Take(void* out, size_t len) {
        // pos never exceeds n, so the subtraction cannot wrap, whereas pos + len could for a huge
        // len read from the data.
        if (len > n - pos) return false;
        std::memcpy(out, p + pos, len);
        pos += len;
        return true;
    }
    bool Skip(size_t len) {
        if (len > n - pos) return false;
        pos += len;
        return true;
    }
    bool Marker(const char* m) {
        // The length test comes first so that memcmp stays inside the buffer; a mismatch leaves
        // pos where it was.
        return kMarkerLen <= n - pos && std::memcmp(p + pos, m, kMarkerLen) == 0 && Skip(kMarkerLen);
    }
};

struct CWriter {
    uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool Put(const void* in, size_t len) {
        if (len > n - pos) return false;
        std::memcpy(p + pos, in, len);
        pos += len;
        return true;
    }
};

}  // namespace

namespace QxMulDevRecord {

int ReadMultiDevInfo(const uint8_t* data, size_t length, SQxCameraCalibrationExtData& out) {
    if (!data) return -1;
    CReader r{data, length};
    uint8_t version = 0;
    if (!r.Marker(kDevDataGUID) || !r.Take(&version, 1) || version < 1 || version > 3) return -1;
    if (!r.Take(&out.nDeviceIdx, 4)) return -1;
    // Index -1 is stored without a matrix, so the next field follows at once and dMatrix keeps its
    // earlier contents. Likewise, versions 1 and 2 leave the fields they lack untouched.
    if (out.nDeviceIdx != -1 && !r.Take(out.dMatrix, sizeof out.dMatrix)) return -1;
    if (version >= 2 && !r.Take(out.dOriOffset, sizeof out.dOriOffset)) return -1;
    if (version >= 3 && !r.Take(out.dYRange, sizeof out.dYRange)) return -1;
    return r.Marker(kDevDataGUID) ? 0 : -1;
}

int WriteMultiDevInfo(const SQxCameraCalibrationExtData& rec, uint8_t* block, size_t length) {
    if (!block) return -1;
    CWriter w{block, length};
    const uint8_t version = kVersion;
    bool ok = w.Put(kDevDataGUID, kMarkerLen) && w.Put(&version, 1) && w.Put(&rec.nDeviceIdx, 4);
    // Must mirror the reader's condition. A full record takes 39 + 1 + 4 + 96 + 24 + 16 + 39 = 219
    // bytes, and 123 with index -1.
    if (ok && rec.nDeviceIdx != -1) ok = w.Put(rec.dMatrix, sizeof rec.dMatrix);
    ok = ok && w.Put(rec.dOriOffset, sizeof rec.dOriOffset) && w.Put(rec.dYRange, sizeof rec.dYRange) &&
         w.Put(kDevDataGUID, kMarkerLen);
    return ok ? 0 : -1;
}

int ReadMultiDevOrder(const uint8_t* data, size_t length, bool& found, int32_t& order) {
    found = false;
    if (!data) return -1;
    CReader r{data, length};
    uint8_t version = 0;
    int32_t count = 0;
    if (!r.Marker(kLabelGUID) || !r.Take(&version, 1) || version != 1 || !r.Take(&count, 4) || count < 0) return -1;
    // An oversized count ends at the first failed Take, since each label uses at least 8 bytes.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = 0, len = 0;
        if (!r.Take(&id, 4) || !r.Take(&len, 4)) return -1;
        // A label 1 of another length is skipped like a foreign one; if several match, the last
        // wins.
        if (id == kOrderLabelId && len == 4) {
            int32_t v = 0;
            if (!r.Take(&v, 4)) return -1;
            order = v;
            found = true;
        } else if (!r.Skip(len)) {
            return -1;
        }
    }
    // found and order may already be set when this fails, so check the result first.
    return r.Marker(kLabelGUID) ? 0 : -1;
}

int WriteMultiDevOrder(int32_t order, uint8_t* data, size_t length) {
    if (!data) return -1;
    CWriter w{data, length};
    const uint8_t version = 1;
    const int32_t count = 1;
    const uint32_t id = kOrderLabelId, len = 4;
    // Takes 39 + 1 + 4 + 4 + 4 + 4 + 39 = 95 bytes.
    return w.Put(kLabelGUID, kMarkerLen) && w.Put(&version, 1) && w.Put(&count, 4) && w.Put(&id, 4) && w.Put(&len, 4) &&
                   w.Put(&order, 4) && w.Put(kLabelGUID, kMarkerLen)
               ? 0
               : -1;
}

}  // namespace QxMulDevRecord
