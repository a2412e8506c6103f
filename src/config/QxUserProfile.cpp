/*
 * Keeps a sensor's settings in its application data or in a file, and moves blocks the caller owns
 * to and from fixed addresses there. Raw blocks pass a length and null check and go straight to
 * the device, while settings go through QxUserProfileRecord, which turns the live device and tool
 * into a record and back. The names of saved slots are cached in m_names: loaded on first need,
 * changed by a save, then written back whole. A device has to be attached first; without one the
 * block transfers end in keErrorCode_NullHandle.
 */
#include "config/QxUserProfile.h"

#include <cstring>

#include "QxLvDetect.h"
#include "config/QxStoredRecord.h"
#include "config/QxUserProfileRecord.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"

// 38 characters frame the list; the array also holds the terminating zero, hence the + 1 in the
// check.
const char CQxUserProfile::kNameListMarker[] = "{A4D2B962-C048-4DB8-A609-C958FEECB4DE}";
static_assert(sizeof(CQxUserProfile::kNameListMarker) == QxStoredRecord::kiMarkerLength + 1);

namespace {
// 68 bytes: the int32 slot index, then the 64-byte name field.
constexpr uint32_t kEntrySize = 4 + CQxUserProfile::kNameSize;

// A name as the list keeps it: at most 63 bytes.
std::string ListName(const char* name) { return std::string(name, strnlen(name, CQxUserProfile::kNameSize - 1)); }
}  // namespace

// Detaching first drops the names cached from the previous sensor, so they cannot be written into
// the new one. When the cast fails the object therefore stays detached and does not fall back to
// the old device. A null device also ends in -1.
int CQxUserProfile::AttachDevice(IQxDevice* device, IQxDetectLaser* tool) {
    DetachDevice();
    auto* sensor = dynamic_cast<IQxLumotrixDevice*>(device);
    if (!sensor) return -1;
    m_pDevice = CQxRef<IQxLumotrixDevice>::Share(sensor);
    m_pTool = CQxRef<IQxDetectLaser>::Share(tool);
    return 0;
}

// The name cache goes with the device it was read from; clearing m_bListLoaded makes the next use
// read the list again.
void CQxUserProfile::DetachDevice() {
    m_pTool.reset();
    m_pDevice.reset();
    m_names.clear();
    m_bListLoaded = false;
}

// Reads and writes share one signature, which is why the writing callers cast away const.
int CQxUserProfile::_Block(bool write, uint32_t address, uint8_t* data, uint32_t length) {
    if (!m_pDevice) return keErrorCode_NullHandle;
    return write ? m_pDevice->WriteAppData(address, data, length) : m_pDevice->ReadAppData(address, data, length);
}

// A block the caller owns: its length is checked, then the bytes move.
int CQxUserProfile::_CallerBlock(bool write, uint32_t address, uint8_t* data, uint32_t length, int nullCode,
                                 bool nullFirst) {
    // nullFirst decides which error wins when both are wrong: a null buffer with length 0x80001
    // gives nullCode here, but keErrorCode_OutOfRange when nullFirst is false.
    if (nullFirst && !data) return nullCode;
    if (length > kMaxLength) return keErrorCode_OutOfRange;
    // Reached with a null buffer only when nullFirst is false; null with length 0 then goes on to
    // the device.
    if (!data && length) return nullCode;
    return _Block(write, address, data, length);
}

int CQxUserProfile::ReadUserProfile(uint32_t slot, uint8_t* data, uint32_t length) {
    if (slot >= kSlotCount) return keErrorCode_OutOfRange;
    // Slot 3 starts at 0x400200 + 3 * 0x100000 = 0x700200. The longest block, 0x80000, ends at
    // 0x780200, exactly where the snapshot of slot 3 begins, so the length limit is what keeps the
    // two apart.
    return _CallerBlock(false, kRawBase + slot * kSlotStride, data, length, keErrorCode_NullData, true);
}
int CQxUserProfile::WriteUserProfile(uint32_t slot, const uint8_t* data, uint32_t length) {
    if (slot >= kSlotCount) return keErrorCode_OutOfRange;
    return _CallerBlock(true, kRawBase + slot * kSlotStride, const_cast<uint8_t*>(data), length, keErrorCode_NullData,
                        true);
}
// The head block: a null buffer is refused only with a non-zero length.
int CQxUserProfile::WriteUseProfileHeadBlock(const uint8_t* data, uint32_t length) {
    return _CallerBlock(true, kHeadBlock, const_cast<uint8_t*>(data), length, keErrorCode_NullData, false);
}
int CQxUserProfile::ReadUseProfileHeadBlock(uint8_t* data, uint32_t length) {
    return _CallerBlock(false, kHeadBlock, data, length, keErrorCode_NullData, false);
}
int CQxUserProfile::WriteDefaultData(const uint8_t* data, uint32_t length) {
    // The default-data and runtime-data calls report a null buffer as keErrorCode_NullBuffer; the
    // slot and head-block calls use keErrorCode_NullData.
    return _CallerBlock(true, kDefaultData, const_cast<uint8_t*>(data), length, keErrorCode_NullBuffer, true);
}
int CQxUserProfile::ReadDefaultData(uint8_t* data, uint32_t length) {
    return _CallerBlock(false, kDefaultData, data, length, keErrorCode_NullBuffer, true);
}
int CQxUserProfile::WriteRuntimeData(const uint8_t* data, uint32_t length) {
    return _CallerBlock(true, kRuntimeData, const_cast<uint8_t*>(data), length, keErrorCode_NullBuffer, true);
}
int CQxUserProfile::ReadRuntimeData(uint8_t* data, uint32_t length) {
    return _CallerBlock(false, kRuntimeData, data, length, keErrorCode_NullBuffer, true);
}

// A stored record replaces the one at `address` in three writes: its opening
// marker is cleared first, then the rest of the record goes in, the marker
// last. A write cut or torn at any point leaves either the old record whole
// (nothing written yet), one the reader refuses (no opening marker), or the
// new one whole; never the head of one record over the tail of another.
int CQxUserProfile::_WriteRecord(uint32_t address, std::vector<uint8_t>& record) {
    constexpr uint32_t kMarker = QxStoredRecord::kiMarkerLength;
    // A record no longer than its marker has nothing to write in the second step, and a shorter
    // one would make the unsigned subtraction below wrap.
    if (record.size() <= kMarker) return keErrorCode_BadRecord;
    uint8_t cleared[kMarker] = {};
    if (int rc = _Block(true, address, cleared, kMarker)) return rc;
    // When this write fails the old record is already unreadable, because its opening marker has
    // been cleared; the slot then reads as refused until a later save succeeds.
    if (int rc = _Block(true, address + kMarker, record.data() + kMarker, uint32_t(record.size() - kMarker))) return rc;
    return _Block(true, address, record.data(), kMarker);
}

// ---------------------------------------------------------------- name list

bool CQxUserProfile::BuildNameList(const std::map<std::string, int32_t>& names, std::vector<uint8_t>& out) {
    // Entries come out in the map's order, sorted by name and not by slot.
    CQxStoredRecordWriter w(kNameListMarker, kMaxLength);
    w.PutI32(int32_t(names.size()));
    for (const auto& [name, slot] : names) {
        // The field is zeroed for each entry, so the bytes after the name are zero and a name cut
        // to 63 bytes still ends in one.
        char text[kNameSize] = {};
        std::memcpy(text, name.data(), std::min<size_t>(name.size(), kNameSize - 1));
        w.PutI32(slot);
        w.Put(text, kNameSize);
    }
    return w.Finish(out) == 0;
}

bool CQxUserProfile::ParseNameList(const void* data, uint64_t size, std::map<std::string, int32_t>& names) {
    names.clear();
    QxUserProfileRecord::SQxBody body;
    if (!QxUserProfileRecord::OpenBody(kNameListMarker, data, size, body) || body.size < 4) return false;
    int32_t count;
    std::memcpy(&count, body.data, 4);
    // The entries must fill the body exactly: two entries need 4 + 2 * 68 = 140 bytes. The product
    // is taken in 64 bits so that a large count cannot wrap into a match.
    if (count < 0 || uint64_t(count) * kEntrySize != body.size - 4) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = body.data + 4 + uint64_t(i) * kEntrySize;
        int32_t slot;
        std::memcpy(&slot, e, 4);
        const char* text = reinterpret_cast<const char*>(e + 4);
        // Cut at 63 bytes like ListName, so a stored field without a terminating zero still gives
        // a key that lookups can match.
        const std::string name(text, strnlen(text, kNameSize - 1));
        // The slot check also protects ReadProfileNameList, which uses the slot as an index into
        // the caller's array.
        if (slot < 0 || slot >= int32_t(kSlotCount) || name.empty()) continue;
        // With a name stored twice the first entry stays.
        names.emplace(name, slot);
    }
    return true;
}

int CQxUserProfile::_ReadProfileNameList() {
    if (m_bListLoaded) return 0;
    if (!m_pDevice) return keErrorCode_NullHandle;
    // The stored length is not known beforehand, so the largest possible list is read.
    std::vector<uint8_t> buffer(kMaxLength);
    if (int rc = m_pDevice->ReadAppData(kNameList, buffer.data(), kMaxLength)) return rc;
    // A malformed list counts as loaded and empty, so the next save replaces it. A failed read
    // returned above without setting the flag and is tried again on the next call.
    if (!ParseNameList(buffer.data(), buffer.size(), m_names))
        QxLogUtils::PrintLog(3, "user profile name list empty or malformed");
    m_bListLoaded = true;
    return 0;
}

int CQxUserProfile::_WriteProfileNameList() {
    std::vector<uint8_t> record;
    if (!BuildNameList(m_names, record)) return keErrorCode_BadRecord;
    return _WriteRecord(kNameList, record);
}

int CQxUserProfile::ReadProfileNameList(char (*names)[kNameSize], int& count) {
    count = 0;
    if (int rc = _ReadProfileNameList()) {
        // A list that cannot be read is an empty list.
        QxLogUtils::PrintLog(2, "user profile name list not read: %d", rc);
        return 0;
    }
    for (const auto& [name, slot] : m_names) {
        // Names go to the index of their slot, not one after another: with slots 2 and 7 named,
        // count is 2 and only names[2] and names[7] are written. The other rows keep what the
        // caller had there.
        char* out = names[slot];
        std::memset(out, 0, kNameSize);
        std::memcpy(out, name.data(), std::min<size_t>(name.size(), kNameSize - 1));
    }
    count = int(m_names.size());
    return 0;
}

// ---------------------------------------------------------------- snapshots

int CQxUserProfile::_SaveUserSetting(uint32_t address) {
    std::vector<uint8_t> record;
    if (!m_pDevice) return keErrorCode_NullHandle;
    // The whole record is collected before the first write, so a failure here leaves the stored
    // one as it was.
    if (int rc = QxUserProfileRecord::Write(m_pDevice.get(), m_pTool.get(), record)) return rc;
    return _WriteRecord(address, record);
}

int CQxUserProfile::_RestoreUserSetting(uint32_t address) {
    if (!m_pDevice) return keErrorCode_NullHandle;
    std::vector<uint8_t> buffer(kMaxLength);
    if (int rc = m_pDevice->ReadAppData(address, buffer.data(), kMaxLength)) return rc;
    return QxUserProfileRecord::Load(m_pDevice.get(), m_pTool.get(), buffer.data(), buffer.size());
}

int CQxUserProfile::SaveUserSetting(uint32_t slot, const char* name) {
    if (slot >= kSlotCount) return keErrorCode_OutOfRange;
    if (!name) return keErrorCode_InvalidParam;
    // The list is read first: a list the sensor fails to hand out is not
    // overwritten by one that holds only this name.
    if (int rc = _ReadProfileNameList()) return rc;
    // The snapshot goes in before the list changes; if it fails, the slot keeps its old name.
    if (int rc = _SaveUserSetting(kSnapshotBase + slot * kSlotStride)) return rc;
    // The map is keyed by name, so the slot's former name has to be searched for by value.
    for (auto it = m_names.begin(); it != m_names.end(); ++it) {
        if (it->second == int32_t(slot)) {
            m_names.erase(it);
            break;
        }
    }
    const std::string key = ListName(name);
    // An empty name leaves the slot saved but unnamed; it can then be restored by index only.
    if (!key.empty()) m_names.emplace(key, int32_t(slot));
    return _WriteProfileNameList();
}

int CQxUserProfile::RestoreUserSetting(uint32_t slot) {
    if (slot >= kSlotCount) return keErrorCode_OutOfRange;
    return _RestoreUserSetting(kSnapshotBase + slot * kSlotStride);
}

int CQxUserProfile::RestoreUserSetting(const char* name) {
    if (!name) return keErrorCode_NameNotFound;
    if (int rc = _ReadProfileNameList()) return rc;
    // The name is cut as it was on saving, so a name of 70 bytes finds the entry stored under its
    // first 63.
    auto it = m_names.find(ListName(name));
    if (it == m_names.end()) return keErrorCode_NameNotFound;
    return RestoreUserSetting(uint32_t(it->second));
}

// The default snapshot takes the same path as a slot but has no entry in the name list.
int CQxUserProfile::SaveDefaultSetting() { return _SaveUserSetting(kDefaultSnapshot); }
int CQxUserProfile::RestoreDefaultSetting() { return _RestoreUserSetting(kDefaultSnapshot); }

// ---------------------------------------------------------------- files

int CQxUserProfile::SaveUserSettingFromFile(const char* path) {
    if (!path || !*path) return keErrorCode_NullData;
    const std::string dir = QxFilesUtils::GetPurePath(path);
    // A path without a directory part skips the directory check.
    if (!dir.empty()) {
        if (int rc = QxFilesUtils::DoesDirExist(dir.c_str())) return rc;
    }
    std::vector<uint8_t> record;
    if (!m_pDevice) return keErrorCode_NullHandle;
    if (int rc = QxUserProfileRecord::Write(m_pDevice.get(), m_pTool.get(), record)) return rc;
    return QxFilesUtils::WriteFile(path, record.data(), uint32_t(record.size()), false);
}

int CQxUserProfile::RestoreUserSettingFromFile(const char* path) {
    if (!path || !*path) return keErrorCode_NullData;
    if (int rc = QxFilesUtils::IsFileExist(path)) return rc;
    // The size in 64 bits: no profile is larger than one slot.
    const int64_t size = QxFilesUtils::GetFileSize(path);
    if (size < 0) return keErrorCode_NameNotFound;
    // Checked before the buffer is allocated and before the size is narrowed to 32 bits.
    if (uint64_t(size) > kMaxLength) {
        QxLogUtils::PrintLog(1, "user profile file too large: %lld bytes", static_cast<long long>(size));
        return keErrorCode_BadRecord;
    }
    // The extra byte keeps the buffer non-empty for a file of zero bytes, which the parser then
    // refuses.
    std::vector<uint8_t> buffer(size_t(size) + 1);
    uint32_t got = uint32_t(size);
    if (int rc = QxFilesUtils::ReadFile(path, buffer.data(), &got)) return rc;
    if (!m_pDevice) return keErrorCode_NullHandle;
    // The smaller of the two lengths is parsed, so a file that came up short does not expose
    // unread buffer bytes as record data.
    return QxUserProfileRecord::Load(m_pDevice.get(), m_pTool.get(), buffer.data(), std::min<uint64_t>(got, size));
}
