/*
 * Searches the device families selected by flag bits and creates device objects from the results.
 * SearchDevice keeps only the common head of each record in m_vecFound; the full records stay with
 * the family enumerators. CreateDevice looks the caller's key up in that list and fetches the full
 * record from the owning enumerator, or, for a key the last search did not find, works from the
 * caller's own full record. The plug-in enumerators may be null, which switches their family off,
 * so they are tested before use.
 */
#include "core/QxDeviceEnum.h"

#include <cstring>

#include "core/QxApplication.h"
#include "core/QxSDKAppHelper.h"
#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxStringUtils.h"
#include "link/QxNetWorkUtils.h"

namespace {
constexpr uint32_t kiEyeRecordSize = sizeof(SQxLvEyeDeviceInfoEx);      // 1084
constexpr uint32_t kiNubraRecordSize = sizeof(SQxLvNubraDeviceInfoEx);  // 736

// Keys are fixed-width fields and may lack a terminator.
bool SameKey(const char* a, const char* b) { return strncmp(a, b, sizeof(SQxLvNubraInfo::szKey)) == 0; }

// Relies on the eye and Nubra records both starting with the layout of SQxLvNubraInfo; a field
// inserted at the front of either would corrupt the keys and types in m_vecFound.
SQxLvNubraInfo HeadOf(const void* record) {
    SQxLvNubraInfo head;
    memcpy(&head, record, sizeof(head));
    return head;
}
}  // namespace

bool CQxDeviceEnum::CreateInstance(IQxSurfacePool* sp, IQxRandomMemBlockPool* mp, CQxDeviceEnum** out) {
    return QxHandOut(new (std::nothrow) CQxDeviceEnum(), out, [&](CQxDeviceEnum* e) {
        if (CQxApplication* app = QxSDKAppHelper::GetApp()) {
            // The results are ignored on purpose: a plug-in that yields no enumerator leaves a
            // null pointer, and creation still succeeds with the remaining families.
            app->QxCreateLumoDeviceEnumrator(e->m_pLumoEnum.put());
            app->QxCreateNubraEnumrator(e->m_pNubraEnum.put());
        }
        QxCreateXilinxEnumrator(sp, mp, e->m_pXilinxEnum.put());
        return true;
    });
}

CQxDeviceEnum::~CQxDeviceEnum() {
    // In this order, not the reverse of the declarations.
    m_pLumoEnum.reset();
    m_pNubraEnum.reset();
    m_pXilinxEnum.reset();
}

int CQxDeviceEnum::SearchDevice(uint32_t flags) {
    // Each search replaces the whole list, also for families its flags leave out. Devices found
    // earlier then count as unknown to CreateDevice.
    m_vecFound.clear();
    if (m_pLumoEnum && (flags & 0xE)) {
        std::vector<SQxLvEyeDeviceInfoEx> found;
        m_pLumoEnum->EnumEyeDevice(flags);
        m_pLumoEnum->GetAllDeviceInfo(found);
        for (auto& r : found) m_vecFound.push_back(HeadOf(&r));
    }
    if (m_pNubraEnum && (flags & 0x1)) {
        m_pNubraEnum->Search();
        for (int i = 0; i < m_pNubraEnum->GetCount(); ++i) {
            SQxLvNubraDeviceInfoEx r{};
            if (m_pNubraEnum->GetDeviceInfo(i, r)) m_vecFound.push_back(HeadOf(&r));
        }
    }
    if (m_pXilinxEnum && (flags & 0x10)) {
        std::vector<SQxLvEyeDeviceInfoEx> found;
        m_pXilinxEnum->EnumEyeDevice(flags);
        m_pXilinxEnum->GetAllDeviceInfo(found);
        // One sensor without UDP filter support turns the flag off for all of them. It is
        // recomputed only by searches with bit 0x10 and is 1 when such a search finds no sensor.
        m_bUDPFilter = 1;
        for (auto& r : found) {
            m_vecFound.push_back(HeadOf(&r));
            if (r.nSupportUDPFilter == 0) m_bUDPFilter = 0;
        }
    }
    // The network cards are examined only when nothing was found, to give a reason for the empty
    // result. A card reporting 100 yields the error, one reporting 1000 passes, and a failed card
    // query still counts as success.
    if (!m_vecFound.empty()) return 0;
    std::vector<SQxNetCardInfo> cards;
    if (!QxNetWorkUtils::QueryAllNetworkInfo(cards)) return 0;
    for (auto& c : cards)
        // A card whose link speed cannot be read (loopback, virtual cards) reports 0 and passes.
        if (c.nCheckValue != 0 && c.nCheckValue <= 100) return keErrorCode_NetCardCheckFailed;
    return 0;
}

bool CQxDeviceEnum::GetAllDevice(std::vector<SQxLvNubraInfo>& out) {
    out = m_vecFound;
    return !out.empty();
}

int CQxDeviceEnum::QueryEyeDevice(const char* key, SQxLvEyeDeviceInfoEx& out) {
    // The sensor enumerator has precedence. If both fail, the caller sees the code of the Lumo
    // enumerator, or the first code when that plug-in is absent.
    int r = m_pXilinxEnum ? m_pXilinxEnum->QueryEyeDevice(key, out) : keErrorCode_NotFound;
    if (r == 0) return 0;
    return m_pLumoEnum ? m_pLumoEnum->QueryEyeDevice(key, out) : r;
}

bool CQxDeviceEnum::SearchDeviceInfo(const char* key, char* text, SQxLvEyeDeviceInfoEx& out) {
    return m_pXilinxEnum && m_pXilinxEnum->SearchDeviceInfo(key, text, out);
}

bool CQxDeviceEnum::UpdateEtherInfo(const char* text, const unsigned char* bytes) {
    if (m_pXilinxEnum) m_pXilinxEnum->UpdateEthInfo(text, bytes);
    if (m_pLumoEnum) m_pLumoEnum->UpdateEthInfo(text, bytes);
    return true;
}

bool CQxDeviceEnum::_CreateNubra(const SQxLvNubraInfo& head, const SQxLvNubraDeviceInfoEx* record,
                                 const SQxCreateDeviceParam& param, IQxDevice** out) {
    CQxApplication* app = QxSDKAppHelper::GetApp();
    if (!app || !m_pNubraEnum) return false;
    // A record supplied by the caller is used as it is. Without one, the loop below recovers the
    // full record by key, since the search list holds only heads.
    if (record) return app->QxCreateNubraDevice(*record, param.pSurfacePool, param.pMemPool, out);
    for (int i = 0; i < m_pNubraEnum->GetCount(); ++i) {
        SQxLvNubraDeviceInfoEx r{};
        if (m_pNubraEnum->GetDeviceInfo(i, r) && SameKey(r.szKey, head.szKey))
            return app->QxCreateNubraDevice(r, param.pSurfacePool, param.pMemPool, out);
    }
    return false;
}

bool CQxDeviceEnum::_CreateEye(uint32_t type, const SQxLvEyeDeviceInfoEx& record, const SQxCreateDeviceParam& param,
                               IQxDevice** out) {
    CQxApplication* app = QxSDKAppHelper::GetApp();
    CQxRef<IQxEyeDevice> eye;
    bool made = false;
    if (type == keDeviceType_Lumotrix) {
        made = QxCreateXilinxLumoDevice(&record, param.pSurfacePool, param.pMemPool, eye.put());
    } else if (app && type == keDeviceType_Lumo) {
        made = app->QxCreateLumoDevice(record, param.pSurfacePool, param.pMemPool, eye.put());
    } else if (app && type == keDeviceType_Tavix) {
        // Bit 0x1000 is tested first, so a code of 0x3000 creates the small smart device. With
        // neither bit set nothing is made and the call fails.
        if (record.nSensorCode & 0x1000)
            made = app->QxCreateSmallSmartDevice(record, param.pSurfacePool, param.pMemPool, eye.put());
        else if (record.nSensorCode & 0x2000)
            made = app->QxCreateSmartDevice(record, param.pSurfacePool, param.pMemPool, eye.put());
    }
    // On success the single reference held by eye passes to the caller.
    if (!made || !eye) return false;
    *out = eye.detach();
    return true;
}

bool CQxDeviceEnum::CreateDevice(const SQxCreateDeviceParam& param, IQxDevice** out) {
    if (!out || !param.pInfo) return false;
    *out = nullptr;
    const SQxLvNubraInfo& info = *param.pInfo;
    const SQxLvNubraInfo* found = nullptr;
    for (auto& f : m_vecFound)
        if (SameKey(f.szKey, info.szKey)) {
            found = &f;
            break;
        }
    std::string key = QxFieldText(info.szKey, sizeof(info.szKey));
    if (found) {
        // For a known key the type comes from the search result and the rest from the enumerator's
        // record; the caller's record contributes nothing but its key.
        uint32_t type = found->eDeviceType;
        if (type == keDeviceType_Nubra) return _CreateNubra(info, nullptr, param, out);
        SQxLvEyeDeviceInfoEx record{};
        if (type == keDeviceType_Lumotrix) {
            if (!m_pXilinxEnum) return false;
        } else if ((type == keDeviceType_Lumo || type == keDeviceType_Tavix) && !m_pLumoEnum) {
            return false;
        } else if (type != keDeviceType_Lumotrix && type != keDeviceType_Lumo && type != keDeviceType_Tavix) {
            return false;
        }
        IQxEyeDeviceEnumrator* owner = type == keDeviceType_Lumotrix ? m_pXilinxEnum.get() : m_pLumoEnum.get();
        if (owner->QueryEyeDevice(key.c_str(), record) != 0) return false;
        return _CreateEye(type, record, param, out);
    }
    // Not among the last search's results: the caller's record must be whole,
    // as long as its nSize says.
    uint32_t type = info.eDeviceType;
    if (type == keDeviceType_Nubra) {
        // pInfo is declared as the short head, yet the copy reads the full record behind it. The
        // size must therefore be checked before memcpy, or a caller passing only a head would be
        // read past its end.
        if (info.nSize != kiNubraRecordSize || !m_pNubraEnum) return false;
        SQxLvNubraDeviceInfoEx record;
        memcpy(&record, param.pInfo, kiNubraRecordSize);
        return _CreateNubra(info, &record, param, out);
    }
    if (info.nSize != kiEyeRecordSize) return false;
    SQxLvEyeDeviceInfoEx record;
    memcpy(&record, param.pInfo, kiEyeRecordSize);
    if (type == keDeviceType_Lumo) {
        // A Lumo record has to be accepted by its enumerator before use, whereas Tavix only
        // requires that enumerator to be present.
        if (!m_pLumoEnum || !m_pLumoEnum->ReFindUnknownInfo(record)) return false;
    } else if (type == keDeviceType_Tavix) {
        if (!m_pLumoEnum) return false;
    } else if (type != keDeviceType_Lumotrix) {
        return false;
    }
    return _CreateEye(type, record, param, out);
}
