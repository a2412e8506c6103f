/*
 * Builds and checks framed records through one moving position. The writer lays down a header with
 * a zero body length, takes appended values, patches the length in when the body ends, and closes
 * with marker and fill; an overflow on the way is remembered and reported by Finish. On the
 * reading side Open has to succeed first, then body and tail are consumed, and CheckClosingMarker
 * is called with the cursor at the end of the tail.
 */
#include "config/QxStoredRecord.h"

#include <cstring>

#include "QxLv/QxLvErrors.h"

using namespace QxStoredRecord;

CQxStoredRecordWriter::CQxStoredRecordWriter(const char* marker, uint32_t capacity)
    : m_pMarker(marker), m_nCapacity(capacity) {
    m_Data.reserve(capacity);
    Put(marker, kiMarkerLength);
    PutI32(kiVersion);
    PutI32(0);
}

uint64_t CQxStoredRecordWriter::Free() const {
    // The closing marker and at least one byte of fill must still fit.
    const uint64_t reserved = m_Data.size() + kiMarkerLength + 1;
    return reserved < m_nCapacity ? m_nCapacity - reserved : 0;
}

void CQxStoredRecordWriter::Put(const void* data, size_t length) {
    // Room is kept for the closing marker and one byte of fill: with a capacity of 512, at most
    // 512 - 39 = 473 bytes fit before the marker. After one dropped write all later ones are
    // dropped too, so a smaller value cannot slip into the gap.
    if (m_bOverflow || uint64_t(m_Data.size()) + length + kiMarkerLength + 1 > m_nCapacity) {
        m_bOverflow = true;
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_Data.insert(m_Data.end(), p, p + length);
}

void CQxStoredRecordWriter::PutU32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(b, 4);
}

void CQxStoredRecordWriter::PutU16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Put(b, 2);
}

void CQxStoredRecordWriter::PatchI32(uint64_t offset, int32_t v) {
    if (offset + 4 > m_Data.size()) return;
    for (int i = 0; i < 4; ++i) m_Data[size_t(offset) + i] = uint8_t(uint32_t(v) >> (8 * i));
}

void CQxStoredRecordWriter::EndBody() {
    // Finish calls this again after a tail may have been added; the guard keeps the tail out of
    // the body length.
    if (m_bBodyEnded) return;
    m_bBodyEnded = true;
    PatchI32(kiHeaderLength - 4, int32_t(m_Data.size() - kiHeaderLength));
}

int CQxStoredRecordWriter::Finish(std::vector<uint8_t>& out) {
    EndBody();
    if (m_bOverflow) return keErrorCode_InvalidParam;
    m_Data.insert(m_Data.end(), m_pMarker, m_pMarker + kiMarkerLength);
    // Rounding can still exceed a capacity that is not a multiple of 512: 520 bytes written into
    // 600 would need 1024.
    const uint64_t stored = StoredLength(m_Data.size());
    if (stored > m_nCapacity) return keErrorCode_InvalidParam;
    m_Data.resize(size_t(stored), 0);
    out.swap(m_Data);
    m_Data.clear();
    return 0;
}

int CQxStoredRecordReader::Open(const char* marker, const uint8_t* data, uint64_t size) {
    m_pData = data, m_nSize = data ? size : 0, m_nPos = 0, m_nBodyLength = 0, m_pMarker = marker;
    if (m_nSize < kiHeaderLength || std::memcmp(data, marker, kiMarkerLength) != 0) return keErrorCode_BadRecord;
    m_nPos = kiMarkerLength;
    int32_t version = 0, length = 0;
    // The size check above guarantees all 46 header bytes, so these two reads cannot fail.
    ReadI32(version);
    ReadI32(length);
    if (version != kiVersion || length < 0) return keErrorCode_BadRecord;
    // The body, and at least the closing marker after it, lie inside the bytes present.
    if (uint64_t(kiHeaderLength) + uint64_t(length) + kiMarkerLength > m_nSize) return keErrorCode_BadRecord;
    m_nBodyLength = uint64_t(length);
    return 0;
}

int CQxStoredRecordReader::CheckClosingMarker() {
    if (!m_pMarker || Left(m_nSize) < kiMarkerLength) return keErrorCode_BadRecord;
    return std::memcmp(m_pData + m_nPos, m_pMarker, kiMarkerLength) == 0 ? 0 : keErrorCode_BadRecord;
}

bool CQxStoredRecordReader::Read(void* out, uint64_t length) {
    // Comparing with what is left, instead of adding to the cursor, cannot wrap around for a huge
    // length.
    if (Left(m_nSize) < length) return false;
    if (length) std::memcpy(out, m_pData + m_nPos, size_t(length));
    m_nPos += length;
    return true;
}

bool CQxStoredRecordReader::ReadU32(uint32_t& v) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool CQxStoredRecordReader::ReadI32(int32_t& v) {
    uint32_t u = 0;
    if (!ReadU32(u)) return false;
    v = int32_t(u);
    return true;
}

bool CQxStoredRecordReader::Skip(uint64_t length) {
    if (Left(m_nSize) < length) return false;
    m_nPos += length;
    return true;
}

bool CQxStoredRecordReader::Seek(uint64_t offset) {
    if (offset > m_nSize) return false;
    m_nPos = offset;
    return true;
}
