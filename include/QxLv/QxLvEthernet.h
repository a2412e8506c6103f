/* Network settings of a sensor and the host's network set-up: reading and changing a sensor's address, mask,
 * gateway and address type, binding it on the host, and a diagnosis of the host's cards and the sensors found.
 *
 * These functions take the information record of a search (QxLv_GetNubraDeviceInfo), not a handle: a sensor can
 * be reconfigured before it is opened. When the sensor is open, its open device is used and keeps its handle;
 * otherwise the search's full record is. Guards: before QxLv_Init keErrorCode_NotInitialized; a null record
 * keErrorCode_NullHandle unless a comment says otherwise; keErrorCode_NoDeviceManager /
 * keErrorCode_NoDeviceEnumerator when the library lacks them. Addresses are 4 bytes in network order
 * (a.b.c.d as {a, b, c, d}), MAC addresses 6 bytes. All functions run on the caller's thread and call nothing
 * back; caller memory is only used during the call. */
#ifndef QXLVETHERNET_H
#define QXLVETHERNET_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDeviceInfo.h"

/* Address type of a sensor: 1 a static address (address, mask and gateway apply); other values are the sensor's
 * and passed on unchanged. */
#define QXLV_ETHERNET_IP_STATIC 1

/* A sensor's network identity as the search recorded it. */
typedef struct SQxLvEthernetConfigInfo {
    uint32_t nIPType;            /* address type (see QXLV_ETHERNET_IP_STATIC) */
    uint8_t byIP[4];             /* the sensor's address */
    uint8_t byMAC[6];            /* the sensor's MAC address */
    uint8_t byHostIP[4];         /* address of the host card the sensor was found on */
    uint8_t byHostMAC[6];        /* MAC address of that card */
    uint8_t byReserved[8];       /* copied from the full record unchanged */
    char szMaker[8];             /* the maker's short name, not terminated when 8 characters long */
    uint8_t bySerial[8];         /* the sensor's 8-byte serial id */
    uint8_t bySupportUDPFilter;  /* non-zero: the sensor answers filtered searches */
    SQxNetCardInfo sNetCard;     /* the host card, ending with its link speed in Mbit/s (0 unknown) */
} SQxLvEthernetConfigInfo;

/* Flags of SQxLvPlatformCheckResult.nFlags. */
#define QXLV_PLATFORM_SLOW_LINK 2       /* a sensor's host card links at 100 Mbit/s or less (or unknown) */
#define QXLV_PLATFORM_SAME_MAC 4        /* two found devices share a MAC address */
#define QXLV_PLATFORM_SUBNET_ERROR 8    /* a sensor's address lies outside its host card's subnet */
#define QXLV_PLATFORM_ADMIN 16          /* the process runs with administrator rights */
#define QXLV_PLATFORM_JUMBO_FRAME 32    /* a sensor's host card has jumbo frames switched on */

/* The diagnosis of QxLv_CheckPlatform. The arrays are kept by the library until the next QxLv_CheckPlatform or
 * QxLv_Destroy; a count of 0 comes with a null pointer. */
typedef struct SQxLvPlatformCheckResult {
    uint32_t nFlags;
    uint32_t nNetCardCount;
    SQxNetCardInfo* pNetCards;        /* the host's network cards */
    uint32_t nSameMACCount;
    SQxLvNubraInfo* pSameMAC;         /* devices whose MAC an earlier found device has */
    uint32_t nSubnetErrorCount;
    SQxLvNubraInfo* pSubnetError;     /* sensors outside their card's subnet */
    uint32_t nIPConflictCount;        /* always 0 */
    SQxLvNubraInfo* pIPConflict;      /* always null */
} SQxLvPlatformCheckResult;

/* Fills out with the network identity of the sensor of info as the search recorded it. Codes:
 * keErrorCode_NullParam for a null info or out; the search's code when the sensor is not in its list. */
QXLV_API int QxLv_GetEthernetEyeConfigInfo(const SQxLvNubraInfo* info, SQxLvEthernetConfigInfo* out);
/* Asks the sensor for its address type (ipType, optional), address, mask and gateway (4 bytes each, caller
 * memory, optional); the search's list then holds the address read. Returns the configuration's code. */
QXLV_API int QxLv_QueryEthernetInfo(const SQxLvNubraInfo* info, uint32_t* ipType, uint8_t* ip, uint8_t* mask,
                                    uint8_t* gateway);
/* Gives the sensor the static address ip (4 bytes) with mask 255.255.255.0 and gateway a.b.c.1. An open sensor
 * stays open and reconnects to its new address. Codes: keErrorCode_NullParam for a null ip;
 * keErrorCode_InvalidIPAddress, keErrorCode_InvalidNetMask, keErrorCode_InvalidGateway. */
QXLV_API int QxLv_ConfigEthernetEyeConfigInfo(const SQxLvNubraInfo* info, const uint8_t* ip);
/* Gives the sensor the static address ip with mask and gateway (4 bytes each). A new address that answers a
 * ping within 2 s gives keErrorCode_IPAddressInUse and changes nothing (no ping when ip is the current address).
 * Further codes as QxLv_ConfigEthernetEyeConfigInfo. */
QXLV_API int QxLv_ConfigEthernetInfo(const SQxLvNubraInfo* info, const uint8_t* ip, const uint8_t* mask,
                                     const uint8_t* gateway);
/* Sets the sensor's address type ipType and, for QXLV_ETHERNET_IP_STATIC, its address, mask and gateway, then
 * searches again and returns 0 when the sensor (same MAC) answers at the new address. When some sensor found
 * cannot take filtered searches, the sensor is configured over a connection of its own; a sensor the caller has
 * open keeps its handle and is never closed. Codes: keErrorCode_IPAddressInUse as QxLv_ConfigEthernetInfo (static
 * addresses only); -1 when the search has no enumerator; else the configuration's or the open's code. */
QXLV_API int QxLv_ConfigEthernetInfoEx(const SQxLvNubraInfo* info, int ipType, const uint8_t* ip,
                                       const uint8_t* mask, const uint8_t* gateway);
/* Sets the sensor's address type. Returns the configuration's code. */
QXLV_API int QxLv_ChangeEthernetIPType(const SQxLvNubraInfo* info, int ipType);
/* Binds the sensor on the host (plug-in devices only); the built-in sensors answer keErrorCode_NotSupported. */
QXLV_API int QxLv_BindEthernetEye(const SQxLvNubraInfo* info);
/* Unbinds the sensor on the host; the built-in sensors answer keErrorCode_NotSupported. */
QXLV_API int QxLv_UnBindEthernetEye(const SQxLvNubraInfo* info);
/* Searches the built-in sensors and diagnoses the host's network set-up into result (required, else
 * keErrorCode_NullParam). Returns 1 when no flag is set, 0 otherwise; keErrorCode_NotInitialized before
 * QxLv_Init. */
QXLV_API int QxLv_CheckPlatform(SQxLvPlatformCheckResult* result);

#endif
