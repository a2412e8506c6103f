// Unwrapping of the sensor's wrapping counters (frame index, encoder) and
// time stamps into running 64-bit values. One suite per counter and stream.
#pragma once
#include <cstdint>

#include "kernel/QxUnknown.h"

class IQxValueConvertSuite : public IQxUnknown {
public:
    virtual void SetMaxValue(uint32_t maxValue) = 0;
    virtual void SetMaxDelta(uint32_t maxDelta) = 0;
    virtual void BeginConvert() = 0;
    virtual uint64_t Convert(uint32_t raw) = 0;
    virtual void EndConvert() = 0;
};

class IQxTimeStampConvertSuite : public IQxUnknown {
public:
    virtual void EnableAutoCheck(uint8_t on) = 0;
    virtual void SetMaxTimeStamp(uint32_t maxValue) = 0;
    virtual void SetConvertFactor(double factor) = 0;
    virtual void BeginConvert() = 0;
    virtual void SetStartTimeStamp(uint64_t t) = 0;
    virtual uint64_t Convert(uint32_t raw) = 0;
    virtual void EndConvert() = 0;
    // Places a stamp relative to the current state without changing it.
    virtual uint64_t FormatConvert(uint32_t raw) = 0;
};

// Each converter starts with the defaults; the caller owns the reference.
bool QxCreateValueConvertSuite(const char* name, IQxValueConvertSuite** out);
bool QxCreateTimeStampConvertSuite(const char* name, IQxTimeStampConvertSuite** out);
