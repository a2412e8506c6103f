// The Ethernet configuration family: network settings of a sensor taken by
// its search record (open or not) and the diagnosis of the host's network.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "capi/QxLvCallFrame.h"
#include "core/QxApplication.h"
#include "core/QxDeviceEnum.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxDeviceManager.h"
#include "link/QxNetWorkUtils.h"

using namespace QxLvFrame;

namespace {

// The result is used without a null test throughout, so call it only from code that runs inside
// App, as the helpers and exports below do.
CQxApplication* TheApp() { return QxSDKAppHelper::GetApp(); }

// A terminated copy of a fixed-width text field of a record.
template <size_t N>
std::string Text(const char (&field)[N]) {
    // The length is bounded by N because a completely filled field has no terminator: eight
    // characters in an eight-byte field give a string of eight.
    return std::string(field, strnlen(field, N));
}

// The objects every function needs, each with its own reference.
struct SQxEth {
    CQxRef<IQxEthernetEyeConfig> cfg;
    CQxRef<IQxDeviceManager> manager;
    CQxRef<CQxDeviceEnum> enumerator;
    std::string key;
};
// Each missing object has its own code, and the first one missing ends the search. The record must
// not be null here; Eth tests it before calling. On failure e may be partly filled, so fn is not
// run with it.
int Gather(const SQxLvNubraInfo* info, SQxEth& e) {
    CQxApplication* app = TheApp();
    if (!app->QueryEthernetEyeConfig(e.cfg.put()) || !e.cfg) return keErrorCode_NotSupported;
    if (!app->QueryDeviceManager(e.manager.put()) || !e.manager) return keErrorCode_NoDeviceManager;
    if (!app->GetDeviceEnumrator(e.enumerator.put()) || !e.enumerator) return keErrorCode_NoDeviceEnumerator;
    e.key = Text(info->szKey);
    return 0;
}
// The device the caller has open under the record's key, or null.
CQxRef<IQxUnknown> OpenDevice(SQxEth& e) {
    CQxRef<IQxUnknown> device;
    // A failed query ends as a null reference, so callers can use the result directly as the test
    // for an open device.
    if (!e.manager->QueryDeviceByKey(e.key.c_str(), device.put())) device.reset();
    return device;
}

// Address change through the open device or the search's record.
int ConfigAddress(SQxEth& e, const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4]) {
    // An open device is configured through its own interface. The enumerator's record is used only
    // when the caller has no device open under the key.
    if (CQxRef<IQxUnknown> device = OpenDevice(e)) {
        int rc = e.cfg->ConfigEthernetEye(device.get(), ip, mask, gateway);
        if (rc == 0) {
            // The open device and the enumerator both keep the sensor's address, so both are told
            // of the new one, but only once the sensor has accepted it. A device that is not an
            // IQxEyeDevice still gets its record updated.
            if (auto* eye = dynamic_cast<IQxEyeDevice*>(device.get())) eye->ChangeEtherInfo(ip);
            e.enumerator->UpdateEtherInfo(e.key.c_str(), ip);
        }
        return rc;
    }
    SQxLvEyeDeviceInfoEx full{};
    int rc = e.enumerator->QueryEyeDevice(e.key.c_str(), full);
    if (rc != 0) return rc;
    rc = e.cfg->ConfigEthernetEye(full, ip, mask, gateway);
    if (rc == 0) e.enumerator->UpdateEtherInfo(e.key.c_str(), ip);
    return rc;
}

// Operations on the open device or, when none, on the search's record.
template <class OnDevice, class OnRecord>
int OpenOrRecord(SQxEth& e, OnDevice&& onDevice, OnRecord&& onRecord) {
    // Exactly one of the two callables can run. A device that is open but refuses the operation
    // returns its code, with no second attempt through the record; an unknown key returns the
    // enumerator's code and runs neither.
    if (CQxRef<IQxUnknown> device = OpenDevice(e)) return onDevice(device.get());
    SQxLvEyeDeviceInfoEx full{};
    int rc = e.enumerator->QueryEyeDevice(e.key.c_str(), full);
    return rc ? rc : onRecord(full);
}

// True when the new address differs from the record's and answers a ping within 2 s.
bool InUse(const SQxLvNubraInfo& info, const uint8_t ip[4]) {
    uint8_t current[4] = {};
    QxNetWorkUtils::IPString2Byte(Text(info.szIP).c_str(), current);
    // The comparison comes first because the sensor itself would answer a ping to its present
    // address. Setting the same address again, for instance to change only the mask, therefore
    // skips the ping and is not refused.
    return memcmp(current, ip, 4) != 0 && QxNetWorkUtils::Ping(ip, 2);
}

// Clears the whole output first, so no stale bytes remain. The three copies take their length from
// the output's fields, so the record's fields must be at least that large.
void FillConfigInfo(const SQxLvEyeDeviceInfoEx& full, SQxLvEthernetConfigInfo& out) {
    memset(&out, 0, sizeof out);
    out.nIPType = full.eIPType;
    QxNetWorkUtils::IPString2Byte(Text(full.szIP).c_str(), out.byIP);
    QxNetWorkUtils::MACString2Byte(Text(full.szMAC).c_str(), out.byMAC);
    QxNetWorkUtils::IPString2Byte(Text(full.szHostIP).c_str(), out.byHostIP);
    QxNetWorkUtils::MACString2Byte(Text(full.szHostMAC).c_str(), out.byHostMAC);
    memcpy(out.byReserved, full.byReserved, sizeof out.byReserved);
    memcpy(out.szMaker, full.szMaker, sizeof out.szMaker);
    memcpy(out.bySerial, full.bySerial, sizeof out.bySerial);
    out.bySupportUDPFilter = uint8_t(full.nSupportUDPFilter);
    out.sNetCard = full.sNetCard;
}

// The found devices after a search of the built-in sensors; -1 without an enumerator.
int SearchAgain(std::vector<SQxLvNubraInfo>& found, uint8_t* udpFilter) {
    TheApp()->ResearchDevice(QXLV_SEARCH_LUMOTRIX);
    CQxRef<CQxDeviceEnum> en;
    if (!TheApp()->GetDeviceEnumrator(en.put()) || !en) return -1;
    found.clear();
    en->GetAllDevice(found);
    if (udpFilter) *udpFilter = en->IsSupportUDPFilter();
    return 0;
}

bool IsAdministrator() { return geteuid() == 0; }
// A failed step counts as no jumbo frames, so false can also mean that the interface could not be
// asked. An MTU of 1500 gives false and 9000 gives true.
bool IsJumboFrame(uint32_t ifIndex) {
    char name[IF_NAMESIZE] = {};
    if (!if_indextoname(ifIndex, name)) return false;
    // The socket carries no traffic; the ioctl merely needs a descriptor to reach the interface by
    // name.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    struct ifreq req {};
    // At most IF_NAMESIZE - 1 characters are copied into the zeroed request, which leaves the name
    // terminated.
    memcpy(req.ifr_name, name, strnlen(name, IF_NAMESIZE - 1));
    const bool jumbo = ioctl(fd, SIOCGIFMTU, &req) == 0 && req.ifr_mtu > 1500;
    close(fd);
    return jumbo;
}

// The common frame: library, then a non-null record, then the objects.
template <class Fn, class... A>
int Eth(const char* name, const SQxLvNubraInfo* info, SQxChecks checks, Fn&& fn, const A&... args) {
    return App(
        {name}, checks,
        [&]() -> int {
            if (!info) return keErrorCode_NullHandle;
            SQxEth e;
            if (int rc = Gather(info, e)) return rc;
            return fn(e);
        },
        info, args...);
}

}  // namespace

// Answers from the enumerator's record and does not ask the sensor, so the address shown is the
// one last searched or updated. It goes without Eth because no configuration object or device
// manager is needed, and a null record gives keErrorCode_NullParam here.
QXLV_API int QxLv_GetEthernetEyeConfigInfo(const SQxLvNubraInfo* info, SQxLvEthernetConfigInfo* out) {
    return App(
        {__func__}, {{!info || !out, keErrorCode_NullParam}},
        [&]() -> int {
            CQxRef<CQxDeviceEnum> en;
            if (!TheApp()->GetDeviceEnumrator(en.put()) || !en) return keErrorCode_NoDeviceEnumerator;
            SQxLvEyeDeviceInfoEx full{};
            if (int rc = en->QueryEyeDevice(Text(info->szKey).c_str(), full)) return rc;
            FillConfigInfo(full, *out);
            return 0;
        },
        info, out);
}

QXLV_API int QxLv_QueryEthernetInfo(const SQxLvNubraInfo* info, uint32_t* ipType, uint8_t* ip, uint8_t* mask,
                                    uint8_t* gateway) {
    return Eth(
        __func__, info, {},
        [&](SQxEth& e) -> int {
            SQxLvEyeDeviceInfoEx full{};
            if (int rc = e.enumerator->QueryEyeDevice(e.key.c_str(), full)) return rc;
            uint32_t type = 0;
            // The query writes to locals, so a failure leaves the caller's buffers untouched. Each
            // of the four outputs may be null when it is not wanted.
            uint8_t a[4] = {}, m[4] = {}, g[4] = {};
            const int rc = e.cfg->QueryEthernetEyeInfo(full, &type, a, m, g);
            if (rc != 0) return rc;
            if (ipType) *ipType = type;
            if (ip) memcpy(ip, a, 4);
            if (mask) memcpy(mask, m, 4);
            if (gateway) memcpy(gateway, g, 4);
            // The address just read from the sensor replaces the one in the enumerator's record,
            // even if the caller did not ask for it.
            e.enumerator->UpdateEtherInfo(e.key.c_str(), a);
            return 0;
        },
        ipType, ip, mask, gateway);
}

QXLV_API int QxLv_ConfigEthernetEyeConfigInfo(const SQxLvNubraInfo* info, const uint8_t* ip) {
    // The check includes info so that a null record is reported as keErrorCode_NullHandle by Eth
    // rather than as a missing parameter.
    return Eth(
        __func__, info, {{info && !ip, keErrorCode_NullParam}},
        [&](SQxEth& e) {
            const uint8_t mask[4] = {255, 255, 255, 0};
            // The gateway is the new address with its last byte set to 1, which fits the fixed
            // 24-bit mask: a last byte of 77 becomes 1 and the first three bytes stay. Unlike
            // QxLv_ConfigEthernetInfo, this path sends no ping beforehand.
            const uint8_t gateway[4] = {ip[0], ip[1], ip[2], 1};
            return ConfigAddress(e, ip, mask, gateway);
        },
        ip);
}

QXLV_API int QxLv_ConfigEthernetInfo(const SQxLvNubraInfo* info, const uint8_t* ip, const uint8_t* mask,
                                     const uint8_t* gateway) {
    return Eth(
        __func__, info, {{info && (!ip || !mask || !gateway), keErrorCode_NullParam}},
        [&](SQxEth& e) -> int {
            // The ping has to come before the change, since afterwards the sensor would be the one
            // that answers.
            if (InUse(*info, ip)) return keErrorCode_IPAddressInUse;
            return ConfigAddress(e, ip, mask, gateway);
        },
        ip, mask, gateway);
}

// Works on the search's record even when the caller has the device open, and ipType is passed on
// without a range check here.
QXLV_API int QxLv_ChangeEthernetIPType(const SQxLvNubraInfo* info, int ipType) {
    return Eth(
        __func__, info, {},
        [&](SQxEth& e) -> int {
            SQxLvEyeDeviceInfoEx full{};
            if (int rc = e.enumerator->QueryEyeDevice(e.key.c_str(), full)) return rc;
            return e.cfg->ChangeEthernetIPType(full, uint32_t(ipType));
        },
        ipType);
}

QXLV_API int QxLv_BindEthernetEye(const SQxLvNubraInfo* info) {
    return Eth(__func__, info, {}, [&](SQxEth& e) {
        return OpenOrRecord(
            e, [&](IQxUnknown* d) { return e.cfg->BindEthernetEye(d); },
            [&](const SQxLvEyeDeviceInfoEx& r) { return e.cfg->BindEthernetEye(r); });
    });
}

QXLV_API int QxLv_UnBindEthernetEye(const SQxLvNubraInfo* info) {
    return Eth(__func__, info, {}, [&](SQxEth& e) {
        return OpenOrRecord(
            e, [&](IQxUnknown* d) { return e.cfg->UnBindEhternetEye(d); },
            [&](const SQxLvEyeDeviceInfoEx& r) { return e.cfg->UnBindEhternetEye(r); });
    });
}

QXLV_API int QxLv_ConfigEthernetInfoEx(const SQxLvNubraInfo* info, int ipType, const uint8_t* ip, const uint8_t* mask,
                                       const uint8_t* gateway) {
    // Only the static type needs ip, mask and gateway. For other types they may be null, and the
    // steps below that read them are skipped.
    const bool isStatic = ipType == QXLV_ETHERNET_IP_STATIC;
    return Eth(
        __func__, info, {{info && isStatic && (!ip || !mask || !gateway), keErrorCode_NullParam}},
        [&](SQxEth& e) -> int {
            if (isStatic && InUse(*info, ip)) return keErrorCode_IPAddressInUse;
            const SQxLvNubraInfo record = *info;  // the caller's record may be part of the list searched again
            // This also empties e.key, so the code from here on takes the key from the record
            // copy.
            e = SQxEth{};                         // no references held across the searches
            std::vector<SQxLvNubraInfo> found;
            uint8_t udpFilter = 0;
            if (SearchAgain(found, &udpFilter) != 0) return -1;
            int result = 0;
            // The answer to this search picks the route: without the UDP filter the sensor's own
            // connection is used, with it the other two exports do the work.
            if (!udpFilter) {
                // Over the sensor's own connection: the caller's open device when there is one (it stays
                // open), else a connection of this call's own.
                CQxRef<IQxDeviceManager> manager;
                CQxRef<IQxUnknown> device;
                if (TheApp()->QueryDeviceManager(manager.put()) && manager &&
                    !manager->QueryDeviceByKey(Text(record.szKey).c_str(), device.put()))
                    device.reset();
                manager.reset();
                void* own = nullptr;
                if (!device) {
                    SQxLvOpenDeviceParam param{};
                    param.nResolutionIndex = 1;
                    param.bOpenFlag = 0;
                    // If opening fails, own is null and result already holds the code of the
                    // failure, which the steps below leave in place.
                    own = QxLv_OpenDevice(&record, &param, &result);
                    CQxRef<IQxDevice> d;
                    if (own && QxSDKAppHelper::QueryDevice(own, d.put()) && d)
                        device = CQxRef<IQxUnknown>::Share(d.get());
                }
                if (auto* eth = device ? dynamic_cast<IQxDeviceEthConfig*>(device.get()) : nullptr) {
                    // The type is set even when setting the address failed. The first nonzero code
                    // wins: codes 0 and -5 give -5, while -3 and -5 give -3.
                    int rc = isStatic ? eth->ConfigIP(ip, mask, gateway) : 0;
                    const int rcType = eth->ConfigIPType(EQxLvEthernetEyeIPType(uint32_t(ipType)));
                    result = rc ? rc : rcType;
                }
                // The reference to the device is dropped before its handle is closed. A device the
                // caller had open leaves own null and is not closed.
                device.reset();
                if (own) QxLv_CloseDevice(own);
                SQxLvEthernetConfigInfo cfg;
                // The network card and MAC needed here come from the record of the first search.
                // cfg has no initial value, so it is read only after the lookup has succeeded.
                if (isStatic && QxLv_GetEthernetEyeConfigInfo(&record, &cfg) == 0)
                    QxNetWorkUtils::ARPUnBind(cfg.sNetCard, ip, cfg.byMAC);
            } else {
                // These exports run their own frame, so the static route repeats the address check
                // and gathers fresh objects.
                result = isStatic ? QxLv_ConfigEthernetInfo(&record, ip, mask, gateway)
                                  : QxLv_ChangeEthernetIPType(&record, ipType);
            }
            if (SearchAgain(found, nullptr) != 0) return -1;
            if (!isStatic) return result;
            // A device with the record's MAC that now reports the requested address counts as
            // success, even if the change itself returned an error. If none is found, the earlier
            // code stands.
            for (const SQxLvNubraInfo& f : found) {
                uint8_t at[4] = {};
                if (memcmp(f.szMAC, record.szMAC, sizeof f.szMAC) == 0 &&
                    QxNetWorkUtils::IPString2Byte(Text(f.szIP).c_str(), at) && memcmp(at, ip, 4) == 0)
                    return 0;
            }
            return result;
        },
        ipType, ip, mask, gateway);
}

QXLV_API int QxLv_CheckPlatform(SQxLvPlatformCheckResult* result) {
    return App(
        {__func__}, {{!result, keErrorCode_NullParam}},
        [&]() -> int {
            CQxApplication* app = TheApp();
            // The checks below append devices to these lists, so without clearing, a second call
            // would report the findings of the first again.
            app->ClearSameMACDevice();
            app->ClearVLANErrorDevice();
            app->ClearIPConflictDevice();
            app->ClearNetCardInfo();
            memset(result, 0, sizeof *result);
            if (IsAdministrator()) result->nFlags |= QXLV_PLATFORM_ADMIN;
            QxLv_ResearchDevice(QXLV_SEARCH_LUMOTRIX);
            int count = 0;
            // The first call, without a buffer, asks for the count; the second fills the buffer
            // and may change the count.
            QxLv_GetNubraDeviceInfo(nullptr, &count);
            std::vector<SQxLvNubraInfo> found(size_t(std::max(count, 0)));
            if (count > 0) QxLv_GetNubraDeviceInfo(found.data(), &count);
            // The number of devices can differ between the two calls. With room for 5, a count of
            // 3 keeps 3, a count of 7 keeps 5 and a negative count keeps none.
            found.resize(size_t(std::max(0, std::min<int>(count, int(found.size())))));
            std::set<std::string> macs;
            for (const SQxLvNubraInfo& f : found) {
                SQxLvEthernetConfigInfo cfg;
                // cfg is uninitialised until the lookup succeeds, so the checks on link, frame
                // size and subnet depend on this flag. The MAC check needs only the search record.
                const bool haveCfg = QxLv_GetEthernetEyeConfigInfo(&f, &cfg) == 0;
                if (haveCfg) {
                    if (cfg.sNetCard.nCheckValue <= 100) result->nFlags |= QXLV_PLATFORM_SLOW_LINK;
                    if (IsJumboFrame(cfg.sNetCard.nIfIndex)) result->nFlags |= QXLV_PLATFORM_JUMBO_FRAME;
                }
                const std::string mac = Text(f.szMAC);
                // The insertion fails when the MAC was seen before, so the first device of a group
                // is not listed: of three devices sharing a MAC, the second and third are.
                if (!macs.insert(mac).second) {
                    result->nFlags |= QXLV_PLATFORM_SAME_MAC;
                    app->AddSameMACDevice(f);
                }
                if (haveCfg && f.eDeviceType >= 2 && f.eDeviceType <= 4) {
                    uint8_t a[4], b[4];
                    // Both addresses are reduced with the host card's mask, so only the network
                    // parts are compared. With mask bytes 255, 255, 255, 0, third bytes of 1 and 2
                    // set the flag, while different last bytes do not.
                    QxNetWorkUtils::CalcNetworkAddress(cfg.byIP, cfg.sNetCard.byMask, a);
                    QxNetWorkUtils::CalcNetworkAddress(cfg.sNetCard.byIP, cfg.sNetCard.byMask, b);
                    if (memcmp(a, b, 4) != 0) {
                        result->nFlags |= QXLV_PLATFORM_SUBNET_ERROR;
                        app->AddVLANErrorDevice(f);
                    }
                }
            }
            std::vector<SQxNetCardInfo> cards;
            if (QxNetWorkUtils::QueryAllNetworkInfo(cards)) app->AddNetCardInfo(cards);
            // The lists come from the application object, whose contents the next check clears, so
            // a caller should finish with them before calling again.
            result->pNetCards = app->GetNetCardInfo(result->nNetCardCount);
            result->pSameMAC = app->GetSameMACDevice(result->nSameMACCount);
            result->pSubnetError = app->GetVLANErrorDevice(result->nSubnetErrorCount);
            result->nIPConflictCount = 0;
            result->pIPConflict = nullptr;
            return result->nFlags == 0 ? 1 : 0;
        },
        result);
}
