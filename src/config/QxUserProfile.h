// The user-profile store of a sensor of the built-in family: ten profile
// slots in the sensor's application data, each with a raw block the caller
// owns and a settings snapshot (QxUserProfileRecord) named through a name
// list, plus a default snapshot, a head block, a default-data block and a
// runtime-data block.
//
// Application-data addresses:
//   raw profile of slot i         0x400200 + i * 0x100000  (caller's length, <= 0x80000)
//   snapshot of slot i            0x480200 + i * 0x100000  (0x80000 read, stored length written)
//   head block                    0xE00200
//   name list                     0xE80200                 (0x80000 read)
//   default snapshot              0xF00200
//   default data                  0xF80200
//   runtime data                  0x1080200
//
// Name list: framed as QxStoredRecord says with the marker
// "{A4D2B962-C048-4DB8-A609-C958FEECB4DE}"; body int32 count n and n entries
// {int32 slot index; char name[64]}, exactly filling the body. A list that
// fails any check reads as empty; an entry with a slot outside 0..9 or an
// empty name is left out.
//
// Snapshots and the name list are written in three steps (QxUserProfile.cpp,
// _WriteRecord), so that a save cut short never leaves a record that mixes
// two saves. One object serves one exported call; it takes no lock.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxUnknown.h"

class CQxUserProfile {
public:
    static constexpr uint32_t kSlotCount = 10;
    static constexpr uint32_t kMaxLength = 0x80000;
    static constexpr uint32_t kNameSize = 64;
    static constexpr uint32_t kRawBase = 0x400200;
    static constexpr uint32_t kSnapshotBase = 0x480200;
    static constexpr uint32_t kSlotStride = 0x100000;
    static constexpr uint32_t kHeadBlock = 0xE00200;
    static constexpr uint32_t kNameList = 0xE80200;
    static constexpr uint32_t kDefaultSnapshot = 0xF00200;
    static constexpr uint32_t kDefaultData = 0xF80200;
    static constexpr uint32_t kRuntimeData = 0x1080200;
    static const char kNameListMarker[];

    CQxUserProfile() = default;
    ~CQxUserProfile() { DetachDevice(); }
    CQxUserProfile(const CQxUserProfile&) = delete;
    CQxUserProfile& operator=(const CQxUserProfile&) = delete;

    // Keeps the sensor and the tool (may be null); -1 when the device is not
    // a sensor of the built-in family.
    int AttachDevice(IQxDevice* device, IQxDetectLaser* tool);
    void DetachDevice();

    uint32_t QueryUserProfileCount() const { return kSlotCount; }
    uint32_t QueryUserProfileMaxLength() const { return kMaxLength; }

    int ReadUserProfile(uint32_t slot, uint8_t* data, uint32_t length);
    int WriteUserProfile(uint32_t slot, const uint8_t* data, uint32_t length);
    // names: kSlotCount x kNameSize bytes; each named slot gets its name.
    int ReadProfileNameList(char (*names)[kNameSize], int& count);
    int SaveUserSetting(uint32_t slot, const char* name);
    int RestoreUserSetting(uint32_t slot);
    int RestoreUserSetting(const char* name);
    int WriteUseProfileHeadBlock(const uint8_t* data, uint32_t length);
    int ReadUseProfileHeadBlock(uint8_t* data, uint32_t length);
    int SaveUserSettingFromFile(const char* path);
    int RestoreUserSettingFromFile(const char* path);
    int SaveDefaultSetting();
    int RestoreDefaultSetting();
    int WriteDefaultData(const uint8_t* data, uint32_t length);
    int ReadDefaultData(uint8_t* data, uint32_t length);
    int WriteRuntimeData(const uint8_t* data, uint32_t length);
    int ReadRuntimeData(uint8_t* data, uint32_t length);

    // The name list record of the given entries (name -> slot).
    static bool BuildNameList(const std::map<std::string, int32_t>& names, std::vector<uint8_t>& out);
    // Entries of a stored name list; false (names empty) when it fails a check.
    static bool ParseNameList(const void* data, uint64_t size, std::map<std::string, int32_t>& names);

private:
    int _SaveUserSetting(uint32_t address);
    int _RestoreUserSetting(uint32_t address);
    int _WriteProfileNameList();
    int _ReadProfileNameList();
    int _WriteRecord(uint32_t address, std::vector<uint8_t>& record);
    int _Block(bool write, uint32_t address, uint8_t* data, uint32_t length);
    int _CallerBlock(bool write, uint32_t address, uint8_t* data, uint32_t length, int nullCode, bool nullFirst);

    CQxRef<IQxLumotrixDevice> m_pDevice;
    CQxRef<IQxDetectLaser> m_pTool;
    std::map<std::string, int32_t> m_names;
    bool m_bListLoaded = false;
};
