/*
 * Serialises a multi-device record into one 4096-byte storage block and writes that block to the
 * simulated sensor. Each half is assembled in a buffer of its own, with the same marker at both
 * ends, and copied over a block pre-filled with the erased value. SetMulDevRecord passes the
 * sensor's own erased value, so the gaps match the rest of its flash.
 */
#include "sim/QxSimMulDevRecord.h"

#include <cstring>

#include "sim/QxSimSensor.h"

namespace qxsim {
namespace {
// Markers are stored as their 38 characters and the terminating NUL.
const char kDevDataMarker[] = "{96FEAE2B-C468-4B76-92FF-B81A0833D31D}";
const char kLabelMarker[] = "{43A74087-9F02-4C7D-B8FB-8D145803BB8B}";
static_assert(sizeof(kDevDataMarker) == 39 && sizeof(kLabelMarker) == 39);
constexpr size_t kLabelHalf = 2048;

void AppendDoubles(Bytes& b, const double* v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &v[i], 8);
        AppendU32(b, uint32_t(bits));
        AppendU32(b, uint32_t(bits >> 32));
    }
}
}  // namespace

Bytes BuildMulDevBlock(const MulDevRecord& rec, uint8_t erased) {
    Bytes dev;
    AppendBytes(dev, kDevDataMarker, sizeof(kDevDataMarker));
    dev.push_back(rec.version);
    AppendU32(dev, uint32_t(rec.index));
    // Index -1 omits the twelve doubles entirely, so later fields move up by 96 bytes: a version 3
    // record takes 123 bytes instead of 219.
    if (rec.index != -1) AppendDoubles(dev, rec.matrix, 12);
    if (rec.version >= 2) AppendDoubles(dev, rec.oriOffset, 3);
    if (rec.version >= 3) AppendDoubles(dev, rec.yRange, 2);
    AppendBytes(dev, kDevDataMarker, sizeof(kDevDataMarker));

    Bytes block(kMulDevBlockSize, erased);
    std::memcpy(block.data(), dev.data(), std::min(dev.size(), kLabelHalf));
    if (rec.order || !rec.labels.empty()) {
        Bytes lab;
        AppendBytes(lab, kLabelMarker, sizeof(kLabelMarker));
        lab.push_back(1);
        // The count includes the order entry: an order plus two further labels gives 3.
        AppendU32(lab, uint32_t((rec.order ? 1 : 0) + rec.labels.size()));
        if (rec.order) {
            AppendU32(lab, 1);
            AppendU32(lab, 4);
            AppendU32(lab, uint32_t(*rec.order));
        }
        for (const auto& [id, data] : rec.labels) {
            AppendU32(lab, id);
            AppendU32(lab, uint32_t(data.size()));
            AppendBytes(lab, data.data(), data.size());
        }
        AppendBytes(lab, kLabelMarker, sizeof(kLabelMarker));
        std::memcpy(block.data() + kLabelHalf, lab.data(), std::min(lab.size(), kLabelHalf));
    }
    return block;
}

void SimSensor::SetMulDevRecord(const MulDevRecord& rec) {
    WriteStorage(kMulDevBlockAddress, BuildMulDevBlock(rec, ErasedValue()));
}

}  // namespace qxsim
