// The library's six debug switches, read once at creation from three text
// profiles in the current directory and afterwards kept in memory:
//   "QxGlobalSetting.ini"  EnableDebugMode:<n> (check laser data empty),
//                          EnableTransPic:<n>, EnableLogisticsImg:<n>
//   "LaserProfile.ini"     DebugInfo:<n> (save laser data)
//   "MarkProfile.ini"      EnableDebugMode:<n> (mark debug data),
//                          SaveMarkInterval:<n>
// A line is matched from its start ("Key:%d"); a key found elsewhere in the
// line sets the switch to 0. A line longer than 255 characters ends the
// reading of that profile. Plain bytes, read without a lock.
#pragma once
#include "kernel/QxTestFactory.h"

class CQxDebugProfile : public IQxDebugProfile {
public:
    static bool CreateInstance(IQxDebugProfile** out);

    void EnableSaveLaserData(uint8_t on) override { m_bSaveLaserData = on; }
    bool IsEnableSaveLaserData() override { return m_bSaveLaserData; }
    void EnableCheckLaserDataEmpty(uint8_t on) override { m_bCheckEmpty = on; }
    bool IsCheckLaserDataEmpty() override { return m_bCheckEmpty; }
    void EnableTransPic(uint8_t on) override { m_bTransPic = on; }
    bool IsEnableTransPic() override { return m_bTransPic; }
    void EnableSaveMarkDebugData(uint8_t on) override { m_bSaveMark = on; }
    bool IsEnableSaveMarkDebugData() override { return m_bSaveMark; }
    void SaveMarkDebugDataInterval(uint32_t n) override { m_nMarkInterval = n; }
    uint32_t GetSaveMarkDebugDataInterval() override { return m_nMarkInterval; }
    bool IsSaveLogisticsInfo() override { return m_bLogistics; }

private:
    void _ReadProfiles();

    uint8_t m_bSaveLaserData = 0;
    uint8_t m_bCheckEmpty = 0;
    uint8_t m_bTransPic = 0;
    uint8_t m_bSaveMark = 0;
    uint32_t m_nMarkInterval = 1;
    uint8_t m_bLogistics = 0;
};
