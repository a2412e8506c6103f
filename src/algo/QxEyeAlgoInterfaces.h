// The interfaces of the algorithm libraries' ground: the algorithm objects,
// the algorithm factory, and the readers and writer of the algorithm data a
// sensor keeps in its custom-data area (library images with their table,
// kernel data, the control blocks and the multi-device record).
//
// Every object is reference counted; whoever receives one from a factory or a
// Query method owns one reference. None of them locks: a reader or writer is
// used from one thread at a time.
#pragma once
#include <cstdint>
#include <vector>

#include "device/QxDeviceInterfaces.h"
#include "kernel/QxUnknown.h"

// Calls into a run-time algorithm library go through its own declarations of
// the entries and objects, which the library built with types of its own; the
// undefined-behaviour checker's type checks cannot match them across the
// library boundary.
#if defined(__clang__)
#define QX_FOREIGN_CALL __attribute__((no_sanitize("function", "vptr")))
#else
#define QX_FOREIGN_CALL
#endif

// Algorithm type codes of LoadAlgo and CreateAlgo.
enum EQxEyeAlgoType : int32_t {
    keEyeAlgoType_ColorMark = 1,
    keEyeAlgoType_ObjCenter = 2,
    keEyeAlgoType_Logistics = 3,
    keEyeAlgoType_Grain = 4,
    keEyeAlgoType_MultiCalib = 5,
    keEyeAlgoType_Aggregate = 6,
    keEyeAlgoType_LaserScan = 7,
};

// One range of 4096-byte blocks of the algorithm data area; end exclusive.
struct SQxBlockRange {
    uint32_t nFirst = 0;
    uint32_t nEnd = 0;
};

// One stored library image as kept in the table (108 bytes, stored as is).
#pragma pack(push, 1)
struct SQxEyeInnerAlgoLibInfo {
    char szName[64];  // NUL-terminated; the key of the image
    char szMD5[33];   // 32 hex characters and a NUL
    uint8_t pad[3];
    uint32_t nOffset;  // byte offset in the library region (table versions 1 and 2)
    uint32_t nSize;    // image length in bytes
};
#pragma pack(pop)
static_assert(sizeof(SQxEyeInnerAlgoLibInfo) == 108);

// A table entry with its block ranges and control fields (version 4).
struct SQxEyeInnerAlgoLibInfoEx {
    SQxEyeInnerAlgoLibInfo sInfo{};
    std::vector<SQxBlockRange> vecRanges;
    uint8_t reserved[32] = {};
    uint32_t nTableIndex = 0;
    uint32_t nControlWord = 0;
};

// The creation record of an algorithm package: the creation entry stores the
// object it made and a 64-byte parameter block that is handed to the caller.
struct SQxAICreateParam {
    uint32_t nSize;     // sizeof(SQxAICreateParam)
    uint32_t nVersion;  // 1
    void* pDevice;      // the IQxDevice the package was loaded for
    void* pObject;      // out: the object made
    char szParams[64];  // out: handed to the caller unchanged
};

// An algorithm object: a face on an algorithm library.
class IQxEyeAlgo : public IQxUnknown {
public:
    // Writes the library's version text (at most 64 bytes with the NUL) or nothing.
    virtual void GetAlgoVersion(char* text) = 0;
    virtual void* QueryCoreAPI() = 0;
};

// Progress of a block write: kind 2 kernel data, 4 every other write.
class IQxEyeProductDataWriteProgressNotify {
public:
    virtual void OnWriteProgress(int32_t kind, uint32_t written, uint32_t total) = 0;

protected:
    ~IQxEyeProductDataWriteProgressNotify() = default;
};

class IQxEyeProductDataReader : public IQxUnknown {
public:
    virtual int AttachDevice(IQxDevice* device) = 0;
    virtual void DetachDevice() = 0;
    virtual int ReadProductID(unsigned char id[16]) = 0;
    virtual int ReadKernelData(unsigned char* buffer, uint32_t& length) = 0;
    virtual int ReadInnerLib(const char* name, unsigned char* buffer, uint32_t& length) = 0;
    virtual int ReadInnerLibInfo(SQxEyeInnerAlgoLibInfo* infos, uint32_t& count) = 0;
    virtual int GetMultiDeviceIdx(double transform[12]) = 0;
    virtual int ReadOriOffsetVal(double offset[3]) = 0;
    virtual int ReadMultiDeviceYRange(double range[2]) = 0;
    virtual int ReadMultiDeviceOrder(int& order) = 0;
};

class IQxEyeProductDataWriter : public IQxUnknown {
public:
    virtual int AttachDevice(IQxDevice* device) = 0;
    virtual void DetachDevice() = 0;
    virtual int WriteProductID(const unsigned char* id) = 0;
    virtual int WriteKernelData(const unsigned char* data, uint32_t length,
                                IQxEyeProductDataWriteProgressNotify* notify) = 0;
    virtual int WriteInnerLib(const SQxEyeInnerAlgoLibInfo& info, const unsigned char* data, uint32_t size,
                              uint32_t tableIndex, uint32_t controlWord,
                              IQxEyeProductDataWriteProgressNotify* notify) = 0;
    virtual int ClearInnerLib() = 0;
    virtual int RemoveInnerLib(const char* name) = 0;
    virtual int WriteMulDevData(uint32_t index, const double transform[12], const double range[2]) = 0;
    virtual int WriteMulDevOrder(int order) = 0;
    virtual int WriteOriOffsetVal(const double offset[3]) = 0;
    virtual int QueryInnerLibInfo(SQxEyeInnerAlgoLibInfo* infos, uint32_t& count) = 0;
    virtual int QueryFreeSpaceBlockCount(uint32_t& freeBlocks, uint32_t& endBlock) = 0;
    virtual int WriteFunctionControlData(const uint32_t* idsA, uint16_t countA, const uint32_t* idsB,
                                         uint16_t countB) = 0;
    virtual void WriteInnerLibVersion(int version) = 0;
};

class IQxDeviceCoreDataReader : public IQxUnknown {
public:
    virtual int QueryQMatrix(double q[16]) = 0;
    virtual int QueryKernelData(unsigned char* buffer, uint32_t length, uint32_t* read) = 0;
};

class IQxEyeAlgoFactory : public IQxUnknown {
public:
    virtual int LoadAlgoPackage(const char* name, IQxDevice* device, void** object, char* params) = 0;
    virtual int LoadAlgo(int type, IQxDevice* device) = 0;
    virtual int CreateAlgo(int type, IQxDevice* device, IQxEyeAlgo** algo) = 0;
    virtual int CreateProductDataWriter(IQxEyeProductDataWriter** out) = 0;
    virtual int CreateProductDataReader(IQxEyeProductDataReader** out) = 0;
};

bool QxCreateEyeAlgoFactory(IQxEyeAlgoFactory** out);
bool QxCreateDeviceCoreDataReader(IQxDevice* device, IQxDeviceCoreDataReader** out);
