// Named parameter configurations of a built-in sensor: up to 200 records in
// slots of the sensor's application-data storage, a default record, and the
// list of names; a configuration can also go to a file and come back. Saving
// snapshots the sensor's live settings and the handle's laser tool
// (QxParamConfigRecord.h); restoring checks a record whole and applies it.
//
// Storage (QxStorageAreas.h): default record at 0x2020000, the name list at
// 0x2120000 with a copy at 0x2140000, slot i at 0x2200000 + i x 0x20000.
// Name list: stored-record frame with marker
// "{E89282F3-07B8-48D1-B638-0E998BDC97DB}", body {int32 count; count x
// {uint32 order, uint32 slot, char name[64], char description[256]}} in
// ascending byte order of the names.
//
// A record goes to the sensor in three writes: its opening marker cleared,
// then everything after the marker, then the marker. Cut at any point, the
// slot holds the old record whole, or no valid record (refused with
// keErrorCode_BadRecord), or the new one whole. The name list is written the
// same way, first the list and then its copy, and read from the first of the
// two that passes its check, so that a cut write leaves one whole list.
//
// One object serves one exported call (no lock); the list is read from the
// sensor when a device is attached. When neither copy of the list can be
// read from the sensor, saving and removing a name answer the read's code
// instead of storing a list that would lose the names the sensor holds.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QxLvDetect.h"
#include "kernel/QxUnknown.h"

class IQxDevice;
class IQxLumotrixDevice;
class IQxDetectLaser;

class CQxParameterConfig : public IQxUnknown {
public:
    static constexpr uint32_t kiSlotCount = 200;
    static constexpr uint32_t kiRecordSize = 0x20000;
    static constexpr char kszNameListMarker[] = "{E89282F3-07B8-48D1-B638-0E998BDC97DB}";
    static constexpr uint32_t kiNameListEntry = 328;

    CQxParameterConfig() = default;
    ~CQxParameterConfig() override { DetachDevice(); }
    CQxParameterConfig(const CQxParameterConfig&) = delete;
    CQxParameterConfig& operator=(const CQxParameterConfig&) = delete;

    // Keeps the sensor and the tool (may be null) with a reference each and
    // reads the name list; -1 when the device is no built-in sensor.
    int AttachDevice(IQxDevice* device, IQxDetectLaser* tool);
    void DetachDevice();
    static uint32_t QueryUserProfileCount() { return kiSlotCount; }
    static uint32_t QueryUserProfileMaxLength() { return kiRecordSize; }

    // infos: 200 records; infos[order] gets each entry's name and
    // description; count the number of names.
    int ReadProfileNameList(SQxUserConfigInfo* infos, int& count);
    int SaveUserSetting(SQxUserConfigInfo info, const void* extra, uint32_t extraLength);
    int RestoreUserSetting(uint32_t slot, void** extra, uint32_t* extraLength);
    int RestoreUserSetting(const char* name, void** extra, uint32_t* extraLength);
    int RemoveUserSetting(const char* name);
    int RemoveAllUserSetting();
    int SaveUserSettingFromFile(const char* path, const void* extra, uint32_t extraLength);
    int RestoreUserSettingFromFile(const char* path, void** extra, uint32_t* extraLength);
    int SaveDefaultSetting(const void* extra, uint32_t extraLength);
    int RestoreDefaultSetting(void** extra, uint32_t* extraLength);

    // The name-list record of entries (for tests and the fuzzer), and its
    // strict reader: 0 with the entries, or keErrorCode_BadRecord.
    struct SQxEntry {
        uint32_t nOrder;
        uint32_t nSlot;
        SQxUserConfigInfo sInfo;
    };
    static int BuildNameList(const std::vector<SQxEntry>& entries, std::vector<uint8_t>& out);
    static int ParseNameList(const uint8_t* data, uint64_t size, std::vector<SQxEntry>& entries);

private:
    int _SaveUserSetting(uint32_t address, const void* extra, uint32_t extraLength);
    int _RestoreUserSetting(uint32_t address, void** extra, uint32_t* extraLength);
    int _WriteRecord(uint32_t address, const std::vector<uint8_t>& record);
    int _WriteProfileNameList();
    void _ReadProfileNameList();

    IQxLumotrixDevice* m_pDevice = nullptr;
    IQxDetectLaser* m_pTool = nullptr;
    std::map<std::string, SQxEntry> m_Names;  // by name, ascending byte order
    std::map<uint32_t, std::string> m_Slots;
    int32_t m_nHighestOrder = -1;
    bool m_bListLoaded = false;
    int m_nListReadFailure = 0;  // the code of the list's read when neither copy could be read
};
