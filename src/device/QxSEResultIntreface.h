// Single-eye extras of a laser result block: tear points and kept points per eye.
#pragma once
#include <cstdint>

// One tear point: x (the line's X offset), y, z; the fourth word is not written.
struct SQxLumoTearPoint {
    float x;
    float y;
    float z;
    uint32_t nReserved;
};
static_assert(sizeof(SQxLumoTearPoint) == 16, "tear entry is 16 bytes");

class IQxSEResultIntreface {
public:
    virtual uint8_t IsSingleEye() = 0;
    // firstEye != 0: the first eye's tear points, else the second eye's; at
    // most 32. Null with count 0 before the block decoded into its own buffer.
    virtual const void* GetSingleEyeTearPoint(uint8_t firstEye, uint32_t& count) = 0;
    // Points of that eye kept by the last decode (saturated to 16 bits).
    virtual uint16_t GetSingleEyePoint(uint8_t firstEye) = 0;

protected:
    ~IQxSEResultIntreface() = default;
};
