/*
 * Moves one position through either an owned, growing buffer or a view of the caller's bytes;
 * m_pRead being set is what tells the two apart. A refused read, write or move leaves the position
 * alone and sets a failure mark that outlasts later successes, until Clear, Close or a new Open.
 */
#include "kernel/QxMemFile.h"

#include <new>

#include "kernel/QxLogUtils.h"

bool CQxMemFile::Open(uint32_t initialSize) {
    Close();
    if (initialSize > kMaxSize) return false;
    try {
        m_buffer.reserve(initialSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_bOpen = true;
    return true;
}

bool CQxMemFile::Open(const void* data, uint64_t size) {
    Close();
    if (!data && size) return false;
    static const uint8_t kEmpty = 0;
    // A view of no bytes still needs a non-null pointer, or the file would count as a writable
    // one.
    m_pRead = data ? static_cast<const uint8_t*>(data) : &kEmpty;
    m_nLength = size;
    m_bOpen = true;
    return true;
}

void CQxMemFile::Close() {
    m_buffer.clear();
    m_pRead = nullptr;
    m_nPos = m_nLength = 0;
    m_bOpen = m_bFailed = false;
}

void CQxMemFile::Clear() {
    if (!m_pRead) {
        m_buffer.clear();
        m_nLength = 0;
    }
    m_nPos = 0;
    m_bFailed = false;
}

bool CQxMemFile::Write(const void* data, uint32_t size) {
    if (!m_bOpen || m_pRead || (!data && size)) {
        m_bFailed = true;
        return false;
    }
    // Cannot wrap: in a written file the position stays within kMaxSize, and the sum has 64 bits.
    uint64_t end = m_nPos + size;
    if (end > kMaxSize) {
        QxLogUtils::PrintLog(1, "CQxMemFile: write of %u bytes at %llu exceeds the limit", size,
                             (unsigned long long)m_nPos);
        m_bFailed = true;
        return false;
    }
    try {
        if (end > m_buffer.size()) m_buffer.resize(end);
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
        return false;
    }
    if (size) memcpy(m_buffer.data() + m_nPos, data, size);
    m_nPos = end;
    // Overwriting inside the data keeps the length: 20 bytes written at 40 of 100 end at 60, and
    // the file stays 100 long.
    if (end > m_nLength) m_nLength = end;
    return true;
}

bool CQxMemFile::Read(void* data, uint32_t size) {
    if (!m_bOpen || (!data && size) || size > GetRemaining()) {
        m_bFailed = true;
        return false;
    }
    if (size) memcpy(data, GetBuffer() + m_nPos, size);
    m_nPos += size;
    return true;
}

bool CQxMemFile::Seek(uint64_t pos) {
    if (!m_bOpen || pos > m_nLength) {
        m_bFailed = true;
        return false;
    }
    m_nPos = pos;
    return true;
}

bool CQxMemFile::Skip(uint64_t count) {
    // Compared with what remains, so a huge count cannot wrap the position. A closed file has 0
    // remaining.
    if (count > GetRemaining()) {
        m_bFailed = true;
        return false;
    }
    m_nPos += count;
    return true;
}
