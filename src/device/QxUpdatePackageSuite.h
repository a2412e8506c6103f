// Image and update package files: the two forms in which programs travel to
// the sensor.
//
// Layout (little-endian), "sign" being the 38-character GUID text of the
// kind, without terminator:
//   0    sign
//   38   uint32 L, the bytes from offset 42 up to the trailing sign
//   42   format version (1), then MD5 text, project text and version text
//        (32 bytes each, unterminated when 32 characters long), uint32 type
//   143  image package:  uint32 1, uint32 0, uint32 data offset 159,
//                        uint32 data size n, the data from 159; L = 117 + n
//        update package: 8 mask bytes, uint32 payload size n, the payload
//                        from 155 with byte i XOR mask[i mod 8]; L = 113 + n
//   42+L sign again; the file is 80 + L bytes long.
// The mask of an update package is part of its format, not a protection: the
// file itself carries it. The MD5 text of both kinds is the digest of the
// plain binary (unmasked).
//
// A file is taken as a package only when every field fits the bytes present:
// the length field matches the data size and the file size exactly and the
// trailing sign sits where the length says.
#pragma once
#include <cstdint>

#include "kernel/QxFile.h"

class IQxUpdatePackageSuite {
public:
    struct SQxPackageInfo {
        char szProject[32];  // not terminated when 32 characters long
        char szMD5[33];
        char szVersion[33];
        uint32_t nType;
    };

    // Packs a binary and its description (an INI file with a [Global]
    // section holding Project, Version, MD5 and a non-zero Type) into an
    // image package at outPath; false when an argument is null, the
    // description is incomplete, the binary's digest differs from the
    // description's MD5 text or the file cannot be written.
    virtual bool CreateImagePackage(const char* iniPath, const char* binPath, const char* outPath) = 0;
    // Writes an update package of n bytes (n > 0) masked with a mask of its own.
    virtual bool CreateUpdatePackage(const SQxPackageInfo& info, const uint8_t* data, uint32_t n,
                                     const char* outPath) = 0;
    // Reads the description and, with a buffer, min(n, payload size) unmasked
    // payload bytes; n then receives the full payload size.
    virtual bool UnpackUpdatePackage(const char* path, SQxPackageInfo& info, uint8_t* buffer, uint32_t& n) = 0;
    // The mask, the payload's offset (155) and size of an update package.
    virtual bool QueryUpdatePackageDataPos(const char* path, uint8_t mask[8], int& position, int& size) = 0;
    virtual bool QueryUpdatePackageDataPos(IQxFile* file, uint8_t mask[8], int& position, int& size) = 0;
    // True for an image package; info (optional) receives its description.
    virtual bool IsValidPackage(const char* path, SQxPackageInfo* info) = 0;
    virtual bool IsValidPackage(IQxFile* file, SQxPackageInfo* info) = 0;
    virtual int QueryPetaVersion(const char* path, SQxPackageInfo* info) = 0;  // does nothing, 0
    // True for an update package; info (optional) receives its description.
    virtual bool IsUpdatePackage(const char* path, SQxPackageInfo* info) = 0;
    virtual bool IsUpdatePackage(IQxFile* file, SQxPackageInfo* info) = 0;
    virtual ~IQxUpdatePackageSuite() = default;
};

// Creates a suite; the caller deletes it.
bool QxCreateUpdatePackageCreator(IQxUpdatePackageSuite** out);

namespace QxPackage {
constexpr uint32_t kiSignLength = 38;
constexpr uint32_t kiImageDataPos = 159;
constexpr uint32_t kiUpdateDataPos = 155;
constexpr uint32_t kiImageOverhead = 117;   // L - n of an image package
constexpr uint32_t kiUpdateOverhead = 113;  // L - n of an update package
inline constexpr char kImageSign[] = "{10F5D689-6381-4600-ABD7-48C4FDDFAACC}";
inline constexpr char kUpdateSign[] = "{50C168CB-449D-49CC-B726-51754C560E96}";

enum EQxPackageKind { keKind_None = 0, keKind_Image = 1, keKind_Update = 2 };

// What a package file holds and where its data lies.
struct SQxLayout {
    EQxPackageKind eKind = keKind_None;
    IQxUpdatePackageSuite::SQxPackageInfo sInfo{};
    uint8_t mask[8] = {};   // update package; zero for an image package
    uint64_t nDataPos = 0;  // the data (image) or masked payload (update)
    uint64_t nDataSize = 0;
};

// Reads the layout of a file: keKind_None (with 0) when the file does not
// begin with a package sign; a file that begins with one but whose fields do
// not fit gives keErrorCode_BadRecord with a log line. The file position
// afterwards is unspecified.
int ReadLayout(IQxFile& file, SQxLayout& out);

// The MD5 text of the plain data of a package (unmasked for an update
// package), read chunk by chunk; false when a read fails.
bool DigestData(IQxFile& file, const SQxLayout& layout, char md5[33]);

// Unmasks (or masks) n bytes that start at payload offset `start`.
void ApplyMask(uint8_t* data, uint64_t n, const uint8_t mask[8], uint64_t start);
}  // namespace QxPackage
