// The object of the code-reading package "codereader" as the logistics tool
// calls it.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"

// The code-reading package "codereader": its object as the package makes it
// (operations in slot order; no reference count: the package owns it).
struct SQxCodeList {
    uint32_t nCount;
    const uint8_t* pEntries;  // nCount entries of 16 bytes; the second 8 bytes point to the text
};
class IQxCodeReader {
public:
    virtual void GetVersion(char* text) = 0;  // at least 64 bytes
    virtual SQxCodeList ReadCodeList1(SQxLvImageData image) = 0;
    virtual SQxCodeList ReadCodeList2(SQxLvImageData image) = 0;
    virtual void Reserved3() = 0;
    // With pixels null only the size of code index's image; else fills it
    // (one byte per pixel, rows of width bytes).
    virtual bool GetCodeImage(uint32_t index, int32_t* width, int32_t* height, uint8_t* pixels) = 0;
    virtual void Reserved5() = 0;
    virtual bool LoadConfig(const uint8_t* d1, int32_t s1, const uint8_t* d2, int32_t s2, const uint8_t* d3, int32_t s3,
                            const uint8_t* d4, int32_t s4) = 0;

protected:
    ~IQxCodeReader() = default;
};
