// A file read by position: the interface that package readers and uploads
// take instead of a path, with a file-backed and a memory-backed reader.
// Results are 0 or a negative result code; positions and sizes are 64-bit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class IQxFile {
public:
    virtual ~IQxFile() = default;
    // Moves to offset bytes from the start (0..size); keErrorCode_OutOfRange beyond.
    virtual int Seek(int64_t offset) = 0;
    // Moves by delta bytes from the current position (the result within 0..size).
    virtual int SeekCur(int64_t delta) = 0;
    // Reads at most length bytes at the current position and writes the count
    // to *read (fewer at the end of the file); keErrorCode_FileReadFailed on an error.
    virtual int Read(void* buffer, uint32_t length, uint32_t* read) = 0;
    virtual int64_t GetPosition() = 0;
    virtual int64_t GetSize() = 0;
};

namespace QxFileUtils {
// Opens a regular file for reading; null with *code set (keErrorCode_NameNotFound
// when it is missing, keErrorCode_FileOpenFailed when it cannot be opened).
std::unique_ptr<IQxFile> OpenRead(const char* path, int* code = nullptr);
// A reader over bytes the caller keeps alive while the reader is used.
std::unique_ptr<IQxFile> MemoryReader(const void* data, size_t size);
// Reads exactly length bytes at offset: 0, or keErrorCode_FileReadIncomplete
// for a short read, or the read's own code.
int ReadAt(IQxFile& file, uint64_t offset, void* buffer, uint32_t length);
}  // namespace QxFileUtils
