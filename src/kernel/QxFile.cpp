/*
 * Puts two readers behind one interface, one over a stdio stream and one over bytes in memory.
 * Both fix their size when created and check each seek against it. ReadAt joins Seek and Read and
 * turns a short read into an error. A reader has a single position and no lock, so threads sharing
 * one must serialise their calls.
 */
#include "kernel/QxFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "QxLv/QxLvErrors.h"

namespace {

class CQxStdFile : public IQxFile {
public:
    // Takes over f, which the destructor closes.
    CQxStdFile(FILE* f, int64_t size) : m_f(f), m_size(size) {}
    ~CQxStdFile() override { fclose(m_f); }
    int Seek(int64_t offset) override {
        if (offset < 0 || offset > m_size) return keErrorCode_OutOfRange;
        if (fseeko(m_f, off_t(offset), SEEK_SET) != 0) return keErrorCode_FileReadFailed;
        // Updated only after the stream has moved, so a failed seek leaves the reported position
        // as it was.
        m_pos = offset;
        return 0;
    }
    int SeekCur(int64_t delta) override {
        // Written as differences so that no sum can overflow: at position 10 of 100 bytes, delta
        // may be -10 to 90.
        if (delta < -m_pos || delta > m_size - m_pos) return keErrorCode_OutOfRange;
        return Seek(m_pos + delta);
    }
    int Read(void* buffer, uint32_t length, uint32_t* read) override {
        if (read) *read = 0;
        if (length && !buffer) return keErrorCode_NullBuffer;
        const size_t n = fread(buffer, 1, length, m_f);
        m_pos += int64_t(n);
        if (read) *read = uint32_t(n);
        // A short count alone means the end of the file; ferror tells a real failure from it. The
        // position has already advanced by the bytes that did arrive.
        return n < length && ferror(m_f) ? keErrorCode_FileReadFailed : 0;
    }
    int64_t GetPosition() override { return m_pos; }
    int64_t GetSize() override { return m_size; }

private:
    FILE* m_f;
    int64_t m_size;
    int64_t m_pos = 0;
};

class CQxMemoryFile : public IQxFile {
public:
    CQxMemoryFile(const void* data, size_t size) : m_p(static_cast<const uint8_t*>(data)), m_size(int64_t(size)) {}
    int Seek(int64_t offset) override {
        if (offset < 0 || offset > m_size) return keErrorCode_OutOfRange;
        m_pos = offset;
        return 0;
    }
    int SeekCur(int64_t delta) override {
        if (delta < -m_pos || delta > m_size - m_pos) return keErrorCode_OutOfRange;
        m_pos += delta;
        return 0;
    }
    int Read(void* buffer, uint32_t length, uint32_t* read) override {
        if (read) *read = 0;
        if (length && !buffer) return keErrorCode_NullBuffer;
        // At the end n is 0 and the copy is skipped, so the null pointer of an empty reader never
        // reaches memcpy.
        const int64_t n = std::min<int64_t>(length, m_size - m_pos);
        if (n > 0) memcpy(buffer, m_p + m_pos, size_t(n));
        m_pos += n;
        if (read) *read = uint32_t(n);
        return 0;
    }
    int64_t GetPosition() override { return m_pos; }
    int64_t GetSize() override { return m_size; }

private:
    const uint8_t* m_p;
    int64_t m_size;
    int64_t m_pos = 0;
};

}  // namespace

namespace QxFileUtils {

std::unique_ptr<IQxFile> OpenRead(const char* path, int* code) {
    auto fail = [code](int c) {
        if (code) *code = c;
        return std::unique_ptr<IQxFile>();
    };
    if (!path || !*path) return fail(keErrorCode_NullParam);
    struct stat st;
    // Checked before opening, because fopen can succeed on a directory in read mode and can block
    // on a FIFO.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return fail(keErrorCode_NameNotFound);
    FILE* f = fopen(path, "rb");
    if (!f) return fail(keErrorCode_FileOpenFailed);
    if (code) *code = 0;
    return std::make_unique<CQxStdFile>(f, int64_t(st.st_size));
}

std::unique_ptr<IQxFile> MemoryReader(const void* data, size_t size) {
    // Null data gets size 0, so reads return no bytes whatever size was passed.
    return std::make_unique<CQxMemoryFile>(data, data ? size : 0);
}

int ReadAt(IQxFile& file, uint64_t offset, void* buffer, uint32_t length) {
    // A larger offset would turn negative in the cast to int64_t.
    if (offset > uint64_t(INT64_MAX)) return keErrorCode_OutOfRange;
    if (int rc = file.Seek(int64_t(offset))) return rc;
    uint32_t got = 0;
    if (int rc = file.Read(buffer, length, &got)) return rc;
    return got == length ? 0 : keErrorCode_FileReadIncomplete;
}

}  // namespace QxFileUtils
