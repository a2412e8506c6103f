/*
 * Encodes and decodes the block that lists the library images stored on a sensor, builds the two
 * control blocks, and keeps the process-wide table of loaded algorithm libraries. Encoders
 * assemble a block in memory and hand it out only when it is complete; the decoder checks each
 * count and range before relying on it. On the loading side a type is mapped to a row, and the row
 * is filled once, from a file or from image bytes. Two mutexes guard that table, and g_LoadMutex
 * is always taken before g_RowMutex. Libraries are never closed, so a handle stays valid after the
 * lock is released.
 */
#include "algo/QxEyeAlgoLibUtils.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "kernel/QxLogUtils.h"
#include "kernel/QxMemFile.h"
#include "kernel/QxVerifyUtils.h"

namespace QxEyeAlgoLibUtils {

// Stands in for a missing name: version 1 tables carry none, and LoadAlgoPackage uses this one
// when the caller gives none.
const char c_szDefaultLib[] = "{16378177-D222-4CCE-923E-170C50540AE3}";
// Opens and closes the table record, written both times without its NUL.
const char c_sz4MDataHead[] = "{EE8AADB8-4B68-4ECD-A6F9-100A2E23BB12}";

namespace {
constexpr uint32_t kMarkerLen = 38;
static_assert(sizeof(c_sz4MDataHead) == kMarkerLen + 1);
// 38 + 4 + 1 + 4 + 4 bytes; the version byte therefore sits at offset 42.
constexpr uint32_t kHeadLen = 51;  // marker, total, version, block size, kernel size
constexpr uint32_t kRecordLen = sizeof(SQxEyeInnerAlgoLibInfo);

struct SQxLibRow {
    char szName[64];
    void* hLib;
};
// RowOfType refers to these rows by number, so their order must not change. Row 0 is a placeholder
// that both load functions refuse.
SQxLibRow c_sEyeAlgoLibInfo[kRowCount] = {
    {"None", nullptr},
    {"HueTagEngine.dll", nullptr},
    {"CentroidEngine.dll", nullptr},
    {"FreightEngine.dll", nullptr},
    {"kornix", nullptr},
    {"SolvaneDataFusion.dll", nullptr},
    {"MultiCalibEngine.dll", nullptr},
    {"LineScanEngine.dll", nullptr},
    {"GravelEngine.dll", nullptr},
};
// Held while a library is opened, so two threads cannot load the same row twice. g_RowMutex cannot
// do this job: OpenFile takes it through LibraryDirectory, and locking it again on the same thread
// would deadlock.
std::mutex g_LoadMutex;  // every row load, from start to end
std::mutex g_RowMutex;   // the handles and the directory
std::string g_LibDir;

// Rounds up: with 4096-byte blocks, 4096 bytes take 1 block, 4097 take 2 and 0 take none.
uint64_t BlocksOf(uint64_t size) { return (size + kBlockSize - 1) / kBlockSize; }

// Ranges of one entry: inside the region, clear of the reserved blocks, and
// together exactly the blocks the image needs.
bool RangesFit(const SQxEyeInnerAlgoLibInfoEx& e, uint32_t firstBlock, uint32_t endBlock) {
    uint64_t blocks = 0;
    for (const SQxBlockRange& r : e.vecRanges) {
        if (r.nFirst >= r.nEnd || r.nFirst < firstBlock || r.nEnd > endBlock) return false;
        // The reserved blocks run from kFunctionCtrlBlock to kMultiDevBlock. A half-open range
        // touches them exactly when it starts no later than the last one and ends after the first.
        if (r.nFirst < kMultiDevBlock + 1 && r.nEnd > kFunctionCtrlBlock) return false;
        blocks += uint64_t(r.nEnd) - r.nFirst;
    }
    // An image of size 0 fits only with no ranges at all, since an empty range was refused above.
    return blocks == BlocksOf(e.sInfo.nSize);
}

// The single range of a version-1 or version-2 library, from its offset: the
// image starts at a block and takes the blocks its size needs, no more.
bool DeriveRange(SQxEyeInnerAlgoLibInfoEx& e) {
    if (e.sInfo.nOffset % kBlockSize != 0) return false;
    const int64_t first = CalcCustomBlockIndex(e.sInfo.nOffset);
    const int64_t end = first + int64_t(BlocksOf(e.sInfo.nSize));
    // The end is computed in 64 bits and checked before it is narrowed; otherwise a large offset
    // would wrap to a low block number.
    if (end > int64_t(UINT32_MAX)) return false;
    e.vecRanges.assign(1, SQxBlockRange{uint32_t(first), uint32_t(end)});
    return true;
}

// Builds the whole record and touches out only after every check has passed. An entry of version 4
// with one range gives 51 + 4 + 108 + 4 + 8 + 40 + 38 = 253 bytes, zero-padded to a full block.
int Encode(const SQxEyeInnerAlgoLibInfoEx* entries, size_t count, std::vector<uint8_t>& out, uint8_t version) {
    CQxMemFile f;
    if (!f.Open(kBlockSize) || count > UINT32_MAX || (count && !entries)) return keErrorCode_WriteFailed;
    f.Write(c_sz4MDataHead, kMarkerLen);
    // The first field is the total length, unknown until the tail is written; 0 holds its place.
    f << int32_t(0) << version << int32_t(kBlockSize) << int32_t(kKernelDataSize) << uint32_t(count);
    for (size_t i = 0; i < count; ++i) {
        const SQxEyeInnerAlgoLibInfoEx& e = entries[i];
        if (e.vecRanges.size() > kMaxRanges) return keErrorCode_WriteFailed;
        f.Write(&e.sInfo, kRecordLen);
        f << uint32_t(e.vecRanges.size());
        for (const SQxBlockRange& r : e.vecRanges) f << r.nFirst << r.nEnd;
        if (version == 4) {
            f << e.nTableIndex << e.nControlWord;
            f.Write(e.reserved, sizeof e.reserved);
        }
        // Checked per entry, so an oversized table stops early instead of growing through all its
        // entries.
        if (f.GetLength() > kBlockSize) return keErrorCode_WriteFailed;
    }
    f.Write(c_sz4MDataHead, kMarkerLen);
    const uint64_t total = f.GetLength();
    if (!f.IsGood() || total > kBlockSize) return keErrorCode_WriteFailed;
    out.assign(kBlockSize, 0);
    std::memcpy(out.data(), f.GetBuffer(), size_t(total));
    const int32_t t = int32_t(total);
    // Puts the real total, both markers included, into the place kept at offset 38.
    std::memcpy(out.data() + kMarkerLen, &t, 4);
    return 0;
}

int TableError(const char* text) {
    QxLogUtils::PrintLog(1, text);
    return keErrorCode_DataVersionError;
}
int RangeError() {
    QxLogUtils::PrintLog(1, "Algo Range Data Error");
    return keErrorCode_AlgoRangeDataError;
}
}  // namespace

int WriteInnerLibrary(const SQxEyeInnerAlgoLibInfoEx* entries, size_t count, std::vector<uint8_t>& out) {
    return Encode(entries, count, out, 4);
}
// Version 3 has no table index, control word or reserved bytes; ReadInnerLibrary gives back zeros
// for them.
int WriteInnerLibrary_v3(const SQxEyeInnerAlgoLibInfoEx* entries, size_t count, std::vector<uint8_t>& out) {
    return Encode(entries, count, out, 3);
}

// Accepts versions 1 to 4 and brings them all to the same form, entries with block ranges. An
// error in a later entry leaves the earlier ones in out, so the result code must be checked before
// out is used.
int ReadInnerLibrary(const uint8_t* data, size_t length, std::vector<SQxEyeInnerAlgoLibInfoEx>& out,
                     uint32_t firstBlock, uint32_t endBlock) {
    out.clear();
    const uint64_t n = std::min<uint64_t>(length, kBlockSize);
    // The length test comes first: at least 51 + 38 = 89 bytes are needed, and the marker
    // comparison and the fixed offsets below depend on it.
    if (!data || n < kHeadLen + kMarkerLen || std::memcmp(data, c_sz4MDataHead, kMarkerLen) != 0)
        return TableError("Head Data Error");
    int32_t total = 0;
    uint8_t version = data[42];
    std::memcpy(&total, data + kMarkerLen, 4);
    if (version == 0 || version > 4) return TableError("Data Version Error");
    // The record lies in the block: total in [51 + marker, the bytes there].
    if (int64_t(total) < int64_t(kHeadLen + kMarkerLen) || int64_t(total) > int64_t(n) ||
        std::memcmp(data + total - kMarkerLen, c_sz4MDataHead, kMarkerLen) != 0)
        return TableError("Tail Data Error");
    CQxMemFile f;
    f.Open(data, uint64_t(total) - kMarkerLen);  // entries end where the tail starts
    f.Seek(kHeadLen);
    // This version has no entry count, just one offset and size. The entry gets the default name,
    // under which it can be looked up like a named one.
    if (version == 1) {
        SQxEyeInnerAlgoLibInfoEx e;
        std::memcpy(e.sInfo.szName, c_szDefaultLib, sizeof c_szDefaultLib);
        f >> e.sInfo.nOffset >> e.sInfo.nSize;
        if (!f.IsGood()) return TableError("Tail Data Error");
        if (!DeriveRange(e) || !RangesFit(e, firstBlock, endBlock)) return RangeError();
        out.push_back(std::move(e));
        return 0;
    }
    uint32_t count = 0;
    f >> count;
    // The smallest entry takes 108 bytes in version 2, 112 in version 3 and 152 in version 4. A
    // count that cannot fit in the remaining bytes is refused before the loop starts.
    const uint64_t minEntry = kRecordLen + (version >= 3 ? 4 : 0) + (version == 4 ? 40 : 0);
    if (!f.IsGood() || uint64_t(count) * minEntry > f.GetRemaining()) return TableError("Tail Data Error");
    for (uint32_t i = 0; i < count; ++i) {
        SQxEyeInnerAlgoLibInfoEx e;
        f.Read(&e.sInfo, kRecordLen);
        // The stored bytes may lack a terminator, and later code treats both fields as C strings.
        e.sInfo.szName[sizeof e.sInfo.szName - 1] = 0;
        e.sInfo.szMD5[sizeof e.sInfo.szMD5 - 1] = 0;
        if (version == 2) {
            if (!f.IsGood()) return TableError("Tail Data Error");
            if (!DeriveRange(e)) return RangeError();
        } else {
            uint32_t ranges = 0;
            f >> ranges;
            if (!f.IsGood()) return TableError("Tail Data Error");
            // Tested before the resize, so a damaged count cannot cause a large allocation.
            if (ranges > kMaxRanges || uint64_t(ranges) * 8 > f.GetRemaining()) return RangeError();
            e.vecRanges.resize(ranges);
            for (SQxBlockRange& r : e.vecRanges) f >> r.nFirst >> r.nEnd;
            if (version == 4) {
                f >> e.nTableIndex >> e.nControlWord;
                f.Read(e.reserved, sizeof e.reserved);
            }
            if (!f.IsGood()) return TableError("Tail Data Error");
        }
        if (!RangesFit(e, firstBlock, endBlock)) return RangeError();
        out.push_back(std::move(e));
    }
    return 0;
}

// Offsets count from the start of the library region, block numbers from the start of the custom
// area. The division rounds down, so DeriveRange checks the alignment itself.
int64_t CalcCustomBlockIndex(int64_t offset) { return (offset + int64_t(kRegionByte)) / int64_t(kBlockSize); }

int WriteFunctionControl(const uint32_t* idsA, uint16_t countA, const uint32_t* idsB, uint16_t countB, uint8_t* block) {
    // 3 + 2 + 2 + 2 + 4A + 2 + 4B + 3 bytes must fit the block.
    if (!block || (countA && !idsA) || (countB && !idsB) || 14u + 4u * (uint32_t(countA) + countB) > kBlockSize)
        return keErrorCode_WriteFailed;
    CQxMemFile f;
    f.Open(kBlockSize);
    f.Write("QFS", 3);
    // The length field covers both counts and both id lists, but not the seven bytes before them
    // or the end mark. One id in A and two in B give 2 + 4 + 2 + 8 = 16, in a record of 26 bytes.
    f << uint16_t(1) << uint16_t(2 + 4 * countA + 2 + 4 * countB) << countA;
    for (uint16_t i = 0; i < countA; ++i) f << idsA[i];
    f << countB;
    for (uint16_t i = 0; i < countB; ++i) f << idsB[i];
    f.Write("QFE", 3);
    if (!f.IsGood()) return keErrorCode_WriteFailed;
    // The caller's block must hold kBlockSize bytes; it is overwritten only once the record is
    // complete.
    std::memset(block, 0, kBlockSize);
    std::memcpy(block, f.GetBuffer(), size_t(f.GetLength()));
    return 0;
}

int WriteAlgoControl(const std::vector<SQxEyeInnerAlgoLibInfoEx>& table, uint8_t* block) {
    if (!block) return keErrorCode_WriteFailed;
    // The number of tables is the highest index in use plus one, counting only entries with a
    // control word. Indexes 0 and 2 give three tables, the middle one written with a row count of
    // 0. The sum is 64-bit, so the largest index cannot wrap to 0.
    uint64_t tables = 0;
    for (const auto& e : table)
        if (e.nControlWord) tables = std::max<uint64_t>(tables, uint64_t(e.nTableIndex) + 1);
    // Each table takes at least its count byte.
    if (tables > kBlockSize) return keErrorCode_WriteFailed;
    CQxMemFile f;
    f.Open(kBlockSize);
    f.Write("QAS", 3);
    f << uint16_t(1) << uint16_t(0) << uint16_t(tables);
    for (uint64_t t = 0; t < tables; ++t) {
        std::vector<const SQxEyeInnerAlgoLibInfoEx*> rows;
        for (const auto& e : table)
            if (e.nTableIndex == t && e.nControlWord && !e.vecRanges.empty()) rows.push_back(&e);
        // The row count is stored in a single byte.
        if (rows.size() > 255) return keErrorCode_WriteFailed;
        f << uint8_t(rows.size());
        for (const auto* e : rows) {
            // The record keeps the first block in 16 bits, so a higher one is refused rather than
            // cut.
            if (e->vecRanges[0].nFirst > kMaxFirstBlock) {
                QxLogUtils::PrintLog(1, "First Block %u Above 0xFFFF", e->vecRanges[0].nFirst);
                return keErrorCode_WriteFailed;
            }
            f << uint16_t(e->vecRanges[0].nFirst) << e->nControlWord;
        }
        // Keeps three bytes free for the end mark.
        if (f.GetLength() + 3 > kBlockSize) return keErrorCode_WriteFailed;
    }
    f.Write("QAE", 3);
    if (!f.IsGood() || f.GetLength() > kBlockSize) return keErrorCode_WriteFailed;
    std::memset(block, 0, kBlockSize);
    std::memcpy(block, f.GetBuffer(), size_t(f.GetLength()));
    // Leaves out the 7 bytes up to and including the length field and the 3-byte end mark. One
    // table with one row makes 7 + 2 + 1 + 6 + 3 = 19 bytes, so 9 is stored at offset 5.
    const uint16_t len = uint16_t(f.GetLength() - 7 - 3);
    std::memcpy(block + 5, &len, 2);
    return 0;
}

// ---------------------------------------------------------------- library table

void QueryMultiDevName(int row, char* name) {
    if (!name) return;
    if (row < 0 || row >= kRowCount) {
        name[0] = 0;
        return;
    }
    // Copies the full 64-byte field, so the caller's buffer must be that large. No lock is needed
    // because the names never change; only the handles do.
    std::memcpy(name, c_sEyeAlgoLibInfo[row].szName, sizeof c_sEyeAlgoLibInfo[row].szName);
}

void* QueryLibHandle(int row) {
    if (row < 0 || row >= kRowCount) return nullptr;
    std::lock_guard<std::mutex> lock(g_RowMutex);
    return c_sEyeAlgoLibInfo[row].hLib;
}

// Null covers a bad row, a row not yet loaded and a missing symbol; only the last is logged.
void* QueryLibFunction(int row, const char* entry) {
    void* h = QueryLibHandle(row);
    if (!h || !entry) return nullptr;
    void* fn = dlsym(h, entry);
    if (!fn) QxLogUtils::PrintLog(1, "Query %s Function Failed", entry);
    return fn;
}

int RowOfType(int type) {
    // Types 1 to 4 and 7 match their row number, while 5 goes to row 6 and 6 to row 8. Row 5
    // belongs to no type.
    static constexpr int kRows[8] = {-1, 1, 2, 3, 4, 6, 8, 7};
    return type >= 1 && type <= 7 ? kRows[type] : -1;
}

void SetLibraryDirectory(const char* dir) {
    std::lock_guard<std::mutex> lock(g_RowMutex);
    // A null or relative path clears the setting, and LibraryDirectory then falls back to its
    // other sources.
    g_LibDir = dir && dir[0] == '/' ? dir : "";
}

std::string LibraryDirectory() {
    {
        std::lock_guard<std::mutex> lock(g_RowMutex);
        if (!g_LibDir.empty()) return g_LibDir;
    }
    // The order is the directory set by call, then the environment variable, then the directory of
    // the binary that contains this function. Only absolute paths count; if none is found the
    // result is empty and OpenFile opens nothing.
    const char* env = getenv("QXLV_ALGO_DIR");
    if (env && env[0] == '/') return env;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) && info.dli_fname && info.dli_fname[0] == '/')
        return std::filesystem::path(info.dli_fname).parent_path().string();
    return {};
}

bool IsDeviceCodeEnabled() {
    const char* env = getenv("QXLV_LOAD_SENSOR_CODE");
    // Only the exact text 1 switches it on. The variable is read at each call, so a change takes
    // effect on the next load.
    return env && std::strcmp(env, "1") == 0;
}

bool IsPlainName(const char* name) {
    if (!name) return false;
    const size_t n = strnlen(name, 64);
    // A name may have at most 63 characters, which fits the 64-byte name fields with their NUL.
    // The length test also comes before the comparisons, so they never read an unterminated name.
    if (n == 0 || n >= 64 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

namespace {
void* OpenFile(const std::string& file) {
    const std::string dir = LibraryDirectory();
    if (dir.empty()) return nullptr;
    const std::string path = dir + "/" + file;
    std::error_code ec;
    // The error-code overload does not throw. A missing file returns null without a log line,
    // since callers may still have the sensor image to try.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols out of the lookup for others.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) QxLogUtils::PrintLog(1, "Open Library %s Failed: %s", path.c_str(), dlerror());
    return h;
}
}  // namespace

void* OpenPackageFile(const char* name) { return IsPlainName(name) ? OpenFile(name) : nullptr; }

void* OpenImage(const uint8_t* image, size_t size, const char* label) {
    if (!image || !size) return nullptr;
    // One mapping per image content: a package loaded again is found here.
    const std::string digest = QxVerifyUtils::CalcMD5(image, size);
    static std::mutex cacheMutex;
    static std::map<std::string, void*> cache;
    // Held until the image is opened, so two threads with the same image share one mapping. An
    // image without a digest is opened but never cached.
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (auto it = cache.find(digest); !digest.empty() && it != cache.end()) return it->second;
    // The image goes to an anonymous memory file, sealed before it is opened:
    // nothing else can name it, change it or swap it. The file stays open for
    // the process's life, as the library stays loaded, so that its
    // /proc/self/fd name never names another image.
    const int fd = memfd_create("qxlv-algo", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    size_t done = 0;
    // One write may take only part of the data. After an error done stays below size, and the
    // image is not opened.
    while (done < size) {
        const ssize_t w = write(fd, image + done, size - done);
        if (w <= 0) break;
        done += size_t(w);
    }
    void* h = nullptr;
    // The seals forbid resizing and writing, and F_SEAL_SEAL fixes the set itself. They can be
    // added only after the last write.
    if (done == size && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
        char path[64];
        snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!h) QxLogUtils::PrintLog(1, "Open Library Image %s Failed: %s", label ? label : "", dlerror());
    }
    if (!h) {
        close(fd);
        return nullptr;
    }
    if (!digest.empty()) cache[digest] = h;
    return h;
}

bool LoadRowFromFile(int row) {
    if (row <= 0 || row >= kRowCount) return false;
    std::lock_guard<std::mutex> load(g_LoadMutex);
    // Looked up again under the load mutex, because another thread may have filled the row while
    // this one waited.
    if (QueryLibHandle(row)) return true;
    void* h = OpenFile(c_sEyeAlgoLibInfo[row].szName);
    std::lock_guard<std::mutex> lock(g_RowMutex);
    // A failed open stores null, so the row stays empty and a later call can try again.
    c_sEyeAlgoLibInfo[row].hLib = h;
    return h != nullptr;
}

bool LoadRowFromImage(int row, const uint8_t* image, size_t size) {
    if (row <= 0 || row >= kRowCount) return false;
    std::lock_guard<std::mutex> load(g_LoadMutex);
    // A library already in the row wins, and the image passed in is then ignored.
    if (QueryLibHandle(row)) return true;
    void* h = OpenImage(image, size, c_sEyeAlgoLibInfo[row].szName);
    std::lock_guard<std::mutex> lock(g_RowMutex);
    c_sEyeAlgoLibInfo[row].hLib = h;
    return h != nullptr;
}

void ResetRowsForTest() {
    std::lock_guard<std::mutex> lock(g_RowMutex);
    // Forgets the handles without closing the libraries. The cache in OpenImage is kept, so the
    // same image yields its earlier handle again.
    for (auto& r : c_sEyeAlgoLibInfo) r.hLib = nullptr;
}

}  // namespace QxEyeAlgoLibUtils
