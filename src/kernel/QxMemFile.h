// A memory file for building and parsing records: typed little-endian writes
// and reads of integers and floats, and raw byte runs.
//
// Written files own a buffer that grows as needed (up to kMaxSize). Read
// files are a view over the caller's bytes, which must outlive the file.
// Every read is checked against the bytes that remain; a read that does not
// fit copies nothing, returns false and marks the file failed (IsGood false),
// so a parser can read a whole record and test once at the end.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class CQxMemFile {
public:
    static constexpr uint32_t kMaxSize = 256u * 1024 * 1024;

    CQxMemFile() = default;
    CQxMemFile(const CQxMemFile&) = delete;
    CQxMemFile& operator=(const CQxMemFile&) = delete;

    // A new empty file for writing with the given start capacity.
    bool Open(uint32_t initialSize);
    // A read-only file over size bytes at data.
    bool Open(const void* data, uint64_t size);
    void Close();
    // Empties a written file (keeps its capacity); rewinds a read file.
    void Clear();

    bool Write(const void* data, uint32_t size);
    bool Read(void* data, uint32_t size);
    // Moves the position; false (and failed) beyond the end.
    bool Seek(uint64_t pos);
    bool Skip(uint64_t count);

    template <class T>
    bool WriteValue(T v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        return Write(&v, sizeof v);  // the host is little-endian (x86-64)
    }
    template <class T>
    bool ReadValue(T& v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        return Read(&v, sizeof v);
    }
    template <class T>
    CQxMemFile& operator<<(T v) {
        WriteValue(v);
        return *this;
    }
    template <class T>
    CQxMemFile& operator>>(T& v) {
        ReadValue(v);
        return *this;
    }

    uint64_t GetPos() const { return m_nPos; }
    uint64_t GetLength() const { return m_nLength; }
    uint64_t GetRemaining() const { return m_nLength - m_nPos; }
    // Start of the bytes (written data or the read view).
    const uint8_t* GetBuffer() const { return m_pRead ? m_pRead : m_buffer.data(); }
    bool IsOpen() const { return m_bOpen; }
    bool IsGood() const { return m_bOpen && !m_bFailed; }

private:
    std::vector<uint8_t> m_buffer;
    const uint8_t* m_pRead = nullptr;
    uint64_t m_nPos = 0;
    uint64_t m_nLength = 0;
    bool m_bOpen = false;
    bool m_bFailed = false;
};
