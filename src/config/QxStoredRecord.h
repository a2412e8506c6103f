// Framing of the records the library keeps in a sensor's storage and in
// files (parameter configurations, user profiles and their name lists):
//
//   offset 0      38  marker: a GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", no terminator
//   offset 38      4  int32 version, 1
//   offset 42      4  int32 body length L
//   offset 46      L  body
//   offset 46+L    T  tail of the record kind (T may be 0)
//   offset 46+L+T 38  the marker again
//   then zero fill up to the stored length: the written length S rounded up
//   to the next multiple of 512, a whole further 512 when S is one already
//   (so there is always at least one byte of fill).
//
// The writer builds a record into a zeroed buffer of a fixed capacity (the
// storage slot) and refuses anything that would not fit there, fill
// included. The reader checks the marker, the version (only 1), the body
// length (not negative, inside the bytes present, in 64 bits) and, once the
// kind has read its tail, the closing marker; every read through it is
// bounded by the bytes present. All values are little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace QxStoredRecord {
constexpr uint32_t kiMarkerLength = 38;
constexpr uint32_t kiHeaderLength = 46;  // marker, version, body length
constexpr int32_t kiVersion = 1;
constexpr uint32_t kiFillUnit = 512;
// Stored length for `written` bytes: the next multiple of 512 above it.
constexpr uint64_t StoredLength(uint64_t written) { return written - written % kiFillUnit + kiFillUnit; }
}  // namespace QxStoredRecord

// Builds one record. Put* append to the body (or, after EndBody, to the
// tail); a write beyond the capacity sets the overflow flag and is dropped.
class CQxStoredRecordWriter {
public:
    // marker: the 38-character text; capacity: the most bytes the stored
    // record may take, fill included.
    CQxStoredRecordWriter(const char* marker, uint32_t capacity);

    void Put(const void* data, size_t length);
    void PutI32(int32_t v) { PutU32(uint32_t(v)); }
    void PutU32(uint32_t v);
    void PutU16(uint16_t v);
    void PutU8(uint8_t v) { Put(&v, 1); }
    void PutF32(float v) { Put(&v, 4); }
    void PutF64(double v) { Put(&v, 8); }
    // Overwrites 4 bytes already written at a record offset.
    void PatchI32(uint64_t offset, int32_t v);
    // Record offset of the next byte.
    uint64_t Position() const { return m_Data.size(); }
    // Bytes still free for the body and tail, once the closing marker and the
    // least fill are reserved.
    uint64_t Free() const;
    // Ends the body: its length goes into the header.
    void EndBody();
    // Writes the closing marker and the zero fill. 0 with the stored record
    // in `out`; keErrorCode_InvalidParam (-59998) when it did not fit.
    int Finish(std::vector<uint8_t>& out);

private:
    std::vector<uint8_t> m_Data;
    const char* m_pMarker;
    uint64_t m_nCapacity;
    bool m_bOverflow = false;
    bool m_bBodyEnded = false;
};

// Reads one record over bytes it does not own (they must outlive it).
class CQxStoredRecordReader {
public:
    // Checks the marker, the version and the body length; 0 or
    // keErrorCode_BadRecord (-89997). The cursor is then at the body's start.
    int Open(const char* marker, const uint8_t* data, uint64_t size);
    // Checks the closing marker at the cursor (after the kind's tail); 0 or -89997.
    int CheckClosingMarker();

    // Sequential reads at the cursor, within the bytes present (body, tail
    // and marker); false, with nothing read, when fewer bytes are left.
    bool Read(void* out, uint64_t length);
    bool ReadI32(int32_t& v);
    bool ReadU32(uint32_t& v);
    bool Skip(uint64_t length);
    // Cursor moves by record offset; false beyond the bytes present.
    bool Seek(uint64_t offset);
    uint64_t Position() const { return m_nPos; }
    // The body: [BodyBegin, BodyEnd) in record offsets.
    uint64_t BodyBegin() const { return QxStoredRecord::kiHeaderLength; }
    uint64_t BodyEnd() const { return QxStoredRecord::kiHeaderLength + m_nBodyLength; }
    // Bytes from the cursor up to `end` (0 when the cursor is past it).
    uint64_t Left(uint64_t end) const { return m_nPos < end ? end - m_nPos : 0; }
    const uint8_t* At(uint64_t offset) const { return m_pData + offset; }

private:
    const uint8_t* m_pData = nullptr;
    uint64_t m_nSize = 0;
    uint64_t m_nPos = 0;
    uint64_t m_nBodyLength = 0;
    const char* m_pMarker = nullptr;
};
