/*
 * Keeps named snapshots of a sensor's settings in fixed slots of the sensor's own storage, plus
 * one default record and records in files. Attaching a device loads the name list into two maps,
 * name to entry and slot to name, which later saves and removals change and then write back whole.
 * Packing and applying the settings is left to QxParamConfigRecord; the code here picks the
 * address, moves the bytes and guards the order of writes. A device must be attached before
 * anything is saved, restored or removed.
 */
#include "config/QxParameterConfig.h"

#include <cstring>
#include <set>

#include "QxLv/QxLvErrors.h"
#include "config/QxParamConfigRecord.h"
#include "config/QxStoredRecord.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "hardware/QxStorageAreas.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
namespace A = QxStorageAreas;
// Slot addresses are spaced by the storage map's size while record lengths are checked against the
// class's own, so the two must agree or a full record would run into the next slot.
static_assert(A::kiConfigSize == CQxParameterConfig::kiRecordSize);
static_assert(A::kiConfigSlotCount == CQxParameterConfig::kiSlotCount);

// Does no range check, so callers must pass a slot below kiSlotCount. Slot 2, for instance, starts
// two whole record sizes after kiConfigSlots.
uint32_t SlotAddress(uint32_t slot) { return A::kiConfigSlots + slot * A::kiConfigSize; }

// A terminated copy of a caller's record.
SQxUserConfigInfo Terminated(const SQxUserConfigInfo& in) {
    SQxUserConfigInfo out = in;
    out.szName[sizeof out.szName - 1] = 0;
    out.szDescription[sizeof out.szDescription - 1] = 0;
    return out;
}
}  // namespace

// Gives up the previous device first, so a refused one (null or not a Lumotrix sensor) leaves the
// object detached. Sensor and tool are each held by a reference that DetachDevice returns. A name
// list that cannot be read does not fail the attach; the later saves and removals report it.
int CQxParameterConfig::AttachDevice(IQxDevice* device, IQxDetectLaser* tool) {
    DetachDevice();
    auto* sensor = dynamic_cast<IQxLumotrixDevice*>(device);
    if (!sensor) return -1;
    sensor->AddRef();
    m_pDevice = sensor;
    if (tool) tool->AddRef();
    m_pTool = tool;
    _ReadProfileNameList();
    return 0;
}

void CQxParameterConfig::DetachDevice() {
    if (m_pTool) m_pTool->Release();
    m_pTool = nullptr;
    if (m_pDevice) m_pDevice->Release();
    m_pDevice = nullptr;
}

// Places each entry at its order number, not in the map's alphabetical sequence. The caller's
// array must have room for every stored name, at most kiSlotCount, since no capacity is passed in.
int CQxParameterConfig::ReadProfileNameList(SQxUserConfigInfo* infos, int& count) {
    if (!infos) return keErrorCode_InvalidParam;
    for (const auto& [name, e] : m_Names)
        if (e.nSlot < kiSlotCount && e.nOrder < kiSlotCount) infos[e.nOrder] = e.sInfo;
    count = int(m_Names.size());
    return 0;
}

// A known name overwrites the record in its own slot and keeps its order; a new name takes a free
// slot and the next order number.
int CQxParameterConfig::SaveUserSetting(SQxUserConfigInfo info, const void* extra, uint32_t extraLength) {
    if (!m_pDevice) return -1;
    if (m_nListReadFailure) return m_nListReadFailure;
    info = Terminated(info);
    const std::string name(info.szName);
    uint32_t slot = kiSlotCount;
    auto it = m_Names.find(name);
    if (it != m_Names.end()) {
        slot = it->second.nSlot;
    } else {
        // Takes the lowest free slot: with 0, 1 and 3 in use, the new record goes to 2.
        for (uint32_t s = 0; s < kiSlotCount; ++s)
            if (!m_Slots.count(s)) {
                slot = s;
                break;
            }
    }
    if (slot >= kiSlotCount) return keErrorCode_NoFreeConfigSlot;
    // The record is written before the maps change, so a failed write leaves the list in memory as
    // it was.
    if (int rc = _SaveUserSetting(SlotAddress(slot), extra, extraLength)) return rc;
    if (it != m_Names.end()) {
        it->second.sInfo = info;
    } else {
        // The highest order is -1 for an empty list, so the first name gets 0; after orders 0 to 2
        // the next one gets 3.
        m_Names[name] = SQxEntry{uint32_t(++m_nHighestOrder), slot, info};
        m_Slots[slot] = name;
    }
    (void)_WriteProfileNameList();  // the record is stored; a list that could not be written keeps the old one
    return 0;
}

int CQxParameterConfig::RestoreUserSetting(uint32_t slot, void** extra, uint32_t* extraLength) {
    if (!m_pDevice) return -1;
    if (slot >= kiSlotCount) return keErrorCode_OutOfRange;
    return _RestoreUserSetting(SlotAddress(slot), extra, extraLength);
}

int CQxParameterConfig::RestoreUserSetting(const char* name, void** extra, uint32_t* extraLength) {
    if (!name) return keErrorCode_NameNotFound;
    // Cuts the name to the length Terminated leaves when saving, so an overlong name still finds
    // its entry.
    auto it = m_Names.find(std::string(name, strnlen(name, sizeof(SQxUserConfigInfo::szName) - 1)));
    if (it == m_Names.end()) return keErrorCode_NameNotFound;
    return RestoreUserSetting(it->second.nSlot, extra, extraLength);
}

// Only the list changes: the record's bytes stay in the slot until a later save reuses it.
int CQxParameterConfig::RemoveUserSetting(const char* name) {
    if (!m_pDevice) return -1;
    if (m_nListReadFailure) return m_nListReadFailure;
    if (!name) return keErrorCode_NameNotFound;
    auto it = m_Names.find(std::string(name, strnlen(name, sizeof(SQxUserConfigInfo::szName) - 1)));
    if (it == m_Names.end()) return keErrorCode_NameNotFound;
    // Copied out because erasing the entry invalidates the iterator; the slot is likewise released
    // before the name goes.
    const uint32_t order = it->second.nOrder;
    m_Slots.erase(it->second.nSlot);
    m_Names.erase(it);
    --m_nHighestOrder;
    // Closes the gap, because ParseNameList accepts only orders 0 to count - 1. Removing order 1
    // from 0, 1, 2, 3 turns 2 into 1 and 3 into 2.
    for (auto& [n, e] : m_Names)
        if (e.nOrder > order) --e.nOrder;
    return _WriteProfileNameList();
}

// Stores an empty list without touching the slots, so an old record can still be restored by slot
// number until it is overwritten.
int CQxParameterConfig::RemoveAllUserSetting() {
    if (!m_pDevice) return -1;
    m_Names.clear();
    m_Slots.clear();
    m_nHighestOrder = -1;
    return _WriteProfileNameList();
}

int CQxParameterConfig::SaveUserSettingFromFile(const char* path, const void* extra, uint32_t extraLength) {
    if (!path || !*path) return keErrorCode_NullData;
    if (!m_pDevice) return -1;
    std::string dir = QxFilesUtils::GetPurePath(path);
    // A bare file name has no directory part, so the current directory is checked instead.
    if (dir.empty()) dir = ".";
    if (int rc = QxFilesUtils::DoesDirExist(dir.c_str())) return rc;
    std::vector<uint8_t> record;
    if (int rc = QxParamConfigRecord::Write(m_pDevice, m_pTool, extra, extraLength, record)) return rc;
    return QxFilesUtils::WriteFile(path, record.data(), uint32_t(record.size()), false);
}

int CQxParameterConfig::RestoreUserSettingFromFile(const char* path, void** extra, uint32_t* extraLength) {
    if (!path || !*path) return keErrorCode_NullData;
    if (!m_pDevice) return -1;
    if (int rc = QxFilesUtils::IsFileExist(path)) return rc;
    // The call without a buffer only asks for the size, which is checked before memory is
    // allocated for it.
    uint32_t size = 0;
    if (int rc = QxFilesUtils::ReadFile(path, nullptr, &size)) return rc;
    // A configuration file is one stored record: never more than a slot.
    if (size > kiRecordSize) {
        QxLogUtils::PrintLog(1, "Configuration file of %u bytes refused", size);
        return keErrorCode_BadRecord;
    }
    std::vector<uint8_t> data(size);
    uint32_t got = size;
    if (int rc = QxFilesUtils::ReadFile(path, data.data(), &got)) return rc;
    return QxParamConfigRecord::Restore(m_pDevice, m_pTool, data.data(), got, extra, extraLength);
}

int CQxParameterConfig::SaveDefaultSetting(const void* extra, uint32_t extraLength) {
    if (!m_pDevice) return -1;
    return _SaveUserSetting(A::kiConfigDefault, extra, extraLength);
}

int CQxParameterConfig::RestoreDefaultSetting(void** extra, uint32_t* extraLength) {
    if (!m_pDevice) return -1;
    return _RestoreUserSetting(A::kiConfigDefault, extra, extraLength);
}

int CQxParameterConfig::_SaveUserSetting(uint32_t address, const void* extra, uint32_t extraLength) {
    std::vector<uint8_t> record;
    if (int rc = QxParamConfigRecord::Write(m_pDevice, m_pTool, extra, extraLength, record)) return rc;
    return _WriteRecord(address, record);
}

// Clears the marker, writes the rest, and puts the marker in place last. A write broken off midway
// therefore leaves a record without its opening marker, which readers refuse, rather than a mix of
// old and new bytes under a valid one.
int CQxParameterConfig::_WriteRecord(uint32_t address, const std::vector<uint8_t>& record) {
    constexpr uint32_t m = QxStoredRecord::kiMarkerLength;
    if (record.size() <= m || record.size() > kiRecordSize) return keErrorCode_InvalidParam;
    const uint8_t cleared[m] = {};
    if (int rc = m_pDevice->WriteAppData(address, cleared, m)) return rc;
    if (int rc = m_pDevice->WriteAppData(address + m, record.data() + m, uint32_t(record.size() - m))) return rc;
    return m_pDevice->WriteAppData(address, record.data(), m);
}

int CQxParameterConfig::_RestoreUserSetting(uint32_t address, void** extra, uint32_t* extraLength) {
    // Cleared before the read, so that a failed read also leaves the caller with null and 0.
    if (extra) *extra = nullptr;
    if (extraLength) *extraLength = 0;
    // Reads the full slot, because the stored length is not known until the record's frame has
    // been examined.
    std::vector<uint8_t> data(kiRecordSize);
    if (int rc = m_pDevice->ReadAppData(address, data.data(), kiRecordSize)) return rc;
    int rc = QxParamConfigRecord::Restore(m_pDevice, m_pTool, data.data(), data.size(), extra, extraLength);
    if (rc) QxLogUtils::PrintLog(1, "Configuration record at 0x%x refused (%d)", address, rc);
    return rc;
}

// The field order and sizes must match what ParseNameList reads, and each entry must come to
// kiNameListEntry bytes.
int CQxParameterConfig::BuildNameList(const std::vector<SQxEntry>& entries, std::vector<uint8_t>& out) {
    CQxStoredRecordWriter w(kszNameListMarker, kiRecordSize);
    w.PutI32(int32_t(entries.size()));
    for (const SQxEntry& e : entries) {
        w.PutU32(e.nOrder);
        w.PutU32(e.nSlot);
        w.Put(e.sInfo.szName, sizeof e.sInfo.szName);
        w.Put(e.sInfo.szDescription, sizeof e.sInfo.szDescription);
    }
    return w.Finish(out);
}

// Accepts a list whole or not at all: on any error the entries come back empty.
int CQxParameterConfig::ParseNameList(const uint8_t* data, uint64_t size, std::vector<SQxEntry>& entries) {
    entries.clear();
    CQxStoredRecordReader r;
    if (int rc = r.Open(kszNameListMarker, data, size)) return rc;
    int32_t count = 0;
    // The count is bounded before it is multiplied, and the body must have exactly the matching
    // length, 4 + 2 * kiNameListEntry for two entries. That is why the reads in the loop need no
    // checks of their own.
    if (!r.ReadI32(count) || count < 0 || count > int32_t(kiSlotCount) ||
        r.BodyEnd() - r.BodyBegin() != 4 + uint64_t(count) * kiNameListEntry)
        return keErrorCode_BadRecord;
    // With every order below count and none repeated, the orders fill 0 to count - 1 without gaps.
    std::set<uint32_t> orders, slots;
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        SQxEntry e{};
        r.ReadU32(e.nOrder);
        r.ReadU32(e.nSlot);
        r.Read(e.sInfo.szName, sizeof e.sInfo.szName);
        r.Read(e.sInfo.szDescription, sizeof e.sInfo.szDescription);
        // Whole, terminated texts; orders 0 to count - 1 and slots each once.
        if (!memchr(e.sInfo.szName, 0, sizeof e.sInfo.szName) || !e.sInfo.szName[0] ||
            !memchr(e.sInfo.szDescription, 0, sizeof e.sInfo.szDescription) || e.nOrder >= uint32_t(count) ||
            e.nSlot >= kiSlotCount || !orders.insert(e.nOrder).second || !slots.insert(e.nSlot).second ||
            !names.insert(e.sInfo.szName).second) {
            entries.clear();
            return keErrorCode_BadRecord;
        }
        entries.push_back(e);
    }
    if (r.CheckClosingMarker() != 0) {
        entries.clear();
        return keErrorCode_BadRecord;
    }
    return 0;
}

// Writes the two copies one after the other, never touching the second if the first fails.
// Whichever write is interrupted, the other copy is still whole: the old list during the first
// write, the new one during the second.
int CQxParameterConfig::_WriteProfileNameList() {
    std::vector<SQxEntry> entries;
    for (const auto& [name, e] : m_Names) entries.push_back(e);
    std::vector<uint8_t> list;
    if (BuildNameList(entries, list) != 0) return keErrorCode_BadRecord;
    if (int rc = _WriteRecord(A::kiConfigNameList, list)) return rc;
    return _WriteRecord(A::kiConfigNameListCopy, list);
}

void CQxParameterConfig::_ReadProfileNameList() {
    if (m_bListLoaded) return;
    std::vector<uint8_t> data(kiRecordSize);
    std::vector<SQxEntry> entries;
    bool ok = false;
    int readFailures = 0, firstFailure = 0;
    // The main list is tried first and the copy only if that one is unreadable or fails its check.
    // A list that was read but refused does not count as a read failure, so it does not block
    // later saves.
    for (uint32_t address : {A::kiConfigNameList, A::kiConfigNameListCopy}) {
        if (int rc = m_pDevice->ReadAppData(address, data.data(), kiRecordSize)) {
            if (readFailures++ == 0) firstFailure = rc;
            continue;
        }
        if (ParseNameList(data.data(), data.size(), entries) == 0) {
            ok = true;
            break;
        }
    }
    // Neither copy could be read at all: the list is empty for the readers, but a
    // save or removal would store a list without the names the sensor may hold.
    if (readFailures == 2) m_nListReadFailure = firstFailure;
    if (!ok) return;  // no list (or none that passes its check): empty
    for (const SQxEntry& e : entries) {
        m_Names[e.sInfo.szName] = e;
        m_Slots[e.nSlot] = e.sInfo.szName;
        m_nHighestOrder = std::max(m_nHighestOrder, int32_t(e.nOrder));
    }
    // Set only after a list has passed, so a later attach tries again if none was found.
    m_bListLoaded = true;
}
