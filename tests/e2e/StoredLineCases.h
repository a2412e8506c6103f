// What a sensor's flash may hold where the reference laser line is stored,
// as a test parameter: erased flash of either value, a cleared record and a
// valid one. Only the valid record changes the points (z moves up by kZShift).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/QxSimSensor.h"

namespace qxe2e {

enum class EStoredLine { ErasedFF, Erased00, Cleared, Valid };

struct SStoredLineCase {
    EStoredLine kind;
    int net;  // third address byte, so parallel instances never share a sensor address
};

inline const char* StoredLineName(EStoredLine k) {
    switch (k) {
        case EStoredLine::ErasedFF:
            return "ErasedFF";
        case EStoredLine::Erased00:
            return "Erased00";
        case EStoredLine::Cleared:
            return "Cleared";
        case EStoredLine::Valid:
            return "Valid";
    }
    return "?";
}

inline std::string StoredLineCaseName(const SStoredLineCase& c) { return StoredLineName(c.kind); }

constexpr uint64_t kLaserStandardAddress = 0x400A9C00;  // operation-data area 1
constexpr double kZShift = 5.0;

// The flash's erased value for the case (set before the simulator starts).
inline uint8_t ErasedValue(EStoredLine k) { return k == EStoredLine::Erased00 ? 0x00 : 0xFF; }

// Writes the case's record into the simulator's flash (erased cases write nothing).
// The valid line keeps x and y, maps z to z + kZShift and lets every point pass
// the fake-point test.
inline void WriteStoredLine(qxsim::SimSensor& sim, EStoredLine k) {
    if (k == EStoredLine::Cleared) sim.WriteStorage(kLaserStandardAddress, qxsim::Bytes(108, 0x01));
    if (k != EStoredLine::Valid) return;
    const double line[13] = {1, 0, 0, 0, 1, 0, 0, 0, -1, /*refX*/ 0, /*zBase*/ kZShift, /*zScale*/ 1, /*maxDev*/ 1e9};
    qxsim::Bytes rec(108, 0);
    std::memcpy(rec.data(), line, sizeof line);
    uint8_t x = 0;
    for (size_t i = 0; i < 104; ++i) x ^= rec[i];
    rec[104] = x;
    sim.WriteStorage(kLaserStandardAddress, rec);
}

inline double ExpectedZShift(EStoredLine k) { return k == EStoredLine::Valid ? kZShift : 0.0; }

inline const std::vector<SStoredLineCase>& StoredLineCases() {
    static const std::vector<SStoredLineCase> cases = {
        {EStoredLine::ErasedFF, 0}, {EStoredLine::Erased00, 1}, {EStoredLine::Cleared, 2}, {EStoredLine::Valid, 3}};
    return cases;
}

}  // namespace qxe2e
