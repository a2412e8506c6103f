/*
 * Stores several byte blocks in one file between a start and an end marker, and loads them back.
 * Write packs the parts one after another with no record of their separate sizes, so Read must be
 * given the same lengths in the same order. MakePath builds the file's path under kDir, and
 * EnsureDir creates that directory if the check does not find it.
 */
#include "device/QxMapCacheFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/QxFilesUtils.h"

namespace QxMapCacheFile {

namespace {
constexpr char kStart[] = "CameraDataStart";  // 15 characters and a zero
constexpr char kEnd[] = "CameraDataEnd";      // 13 characters, three zeros follow
constexpr uint64_t kMaxFile = 0x7FFFFFF0;     // the file helpers count in 32 bits
}  // namespace

bool MakePath(const char* deviceId, const char* suffix, char path[256]) {
    if (!deviceId || !deviceId[0] || !suffix) return false;
    std::string name;
    for (size_t i = 0; deviceId[i] && i < 64; ++i) {
        const char c = deviceId[i];
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        // A slash or dot also turns into an underscore, so "a/b" gives "a_b" and the id cannot
        // lead into another directory.
        name += plain ? c : '_';
    }
    // snprintf returns the length it needed, so 256 or more means the path was cut short.
    return std::snprintf(path, 256, "%s%s%s", kDir, name.c_str(), suffix) < 256;
}

int EnsureDir() {
    if (QxFilesUtils::DoesDirExist(kDir) == 0) return 0;
    return QxFilesUtils::CreateDir(kDir);
}

bool Write(const char* path, const uint8_t* const* parts, const uint32_t* lengths, int count) {
    uint64_t n = 0;
    for (int i = 0; i < count; ++i) n += lengths[i];
    // Adds 36 bytes of framing (16 start, 4 length, 16 end) and rounds up to a multiple of 4: n =
    // 10 gives 48.
    const uint64_t total = (n + 39) / 4 * 4;
    if (!path || total > kMaxFile) return false;
    std::vector<uint8_t> file;
    try {
        file.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(&file[0], kStart, sizeof(kStart));
    // Counts the length field, data and padding: 16 when total is 48.
    const uint32_t s = uint32_t(total - 32);
    std::memcpy(&file[16], &s, 4);
    uint64_t at = 20;
    for (int i = 0; i < count; ++i) {
        if (lengths[i]) std::memcpy(&file[size_t(at)], parts[i], lengths[i]);
        at += lengths[i];
    }
    std::memcpy(&file[size_t(total - 16)], kEnd, sizeof(kEnd));
    // Writing beside the target and then renaming means a failed write leaves the old file intact;
    // the process id keeps two processes off the same temporary file.
    const std::string temp = std::string(path) + ".tmp" + std::to_string(getpid());
    if (QxFilesUtils::WriteFile(temp.c_str(), file.data(), uint32_t(total), false) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int Read(const char* path, uint8_t* const* parts, const uint32_t* lengths, int count) {
    if (int rc = QxFilesUtils::IsFileExist(path)) return rc;
    uint64_t n = 0;
    for (int i = 0; i < count; ++i) n += lengths[i];
    const int64_t size = QxFilesUtils::GetFileSize(path);
    if (size < 0 || uint64_t(size) <= n) return keCache_TooShort;
    if (uint64_t(size) > kMaxFile) return keCache_BadLength;
    std::vector<uint8_t> file;
    try {
        file.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return keCache_NoMemory;
    }
    uint32_t got = uint32_t(size);
    if (int rc = QxFilesUtils::ReadFile(path, file.data(), &got)) return rc;
    const uint64_t F = got;  // the bytes actually read
    if (F < 16 || std::memcmp(&file[0], kStart, 15) != 0) return keCache_BadStart;
    if (F < 36) return keCache_BadLength;
    uint32_t s = 0;
    std::memcpy(&s, &file[16], 4);
    // With F at least 36, a match puts s at 4 or more, so the end marker lies inside the buffer
    // and s - 4 cannot wrap.
    if (uint64_t(s) != F - 32) return keCache_BadLength;
    if (std::memcmp(&file[size_t(s) + 16], kEnd, 13) != 0) return keCache_BadEnd;
    if (uint64_t(s) - 4 < n) return keCache_TooLittleData;
    // Copying starts only after all checks pass, so a rejected file leaves the caller's buffers
    // untouched.
    uint64_t at = 20;
    for (int i = 0; i < count; ++i) {
        if (lengths[i]) std::memcpy(parts[i], &file[size_t(at)], lengths[i]);
        at += lengths[i];
    }
    return 0;
}

void Remove(const char* path) {
    if (path && path[0]) std::remove(path);
}

}  // namespace QxMapCacheFile
