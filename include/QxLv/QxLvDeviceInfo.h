/* Information records of sensors and local network cards. */
#ifndef QXLVDEVICEINFO_H
#define QXLVDEVICEINFO_H
#include "QxLvPlatform.h"
#include <stddef.h>
#include <stdint.h>

/* One local IPv4 network card (284 bytes). */
typedef struct SQxNetCardInfo {
    uint32_t nIfIndex;      /* interface index */
    char szName[256];       /* interface name */
    uint8_t byIP[4];        /* address, network order */
    uint8_t byMAC[6];
    uint8_t byMask[4];
    uint8_t byUnused[6];
    uint32_t nCheckValue;   /* link speed in Mbit/s; 0 when unknown */
} SQxNetCardInfo;

/* Fields shared by every device information record (the 492-byte head).
 * Text fields are zero-filled and may fill their width without a terminator. */
#define QXLV_DEVICE_INFO_HEAD_FIELDS \
    uint32_t nSize;            /* size of the whole record */ \
    uint32_t eDeviceType;      /* EQxDeviceType */ \
    char szModel[64];          \
    char szIP[16];             /* dotted IPv4 */ \
    char szMAC[18];            /* "xx:xx:xx:xx:xx:xx" */ \
    char szKey[64];            /* lookup key inside one search */ \
    char szDeviceID[64];       /* sensor id: only [A-Za-z0-9._-] */ \
    char szManufacturer[256];  \
    uint8_t bValid;            /* 1: the record may be used to open the device */

/* The common information head. */
typedef struct SQxLvNubraInfo {
    QXLV_DEVICE_INFO_HEAD_FIELDS
} SQxLvNubraInfo;

/* The information record of one sensor of the built-in family (1084 bytes). */
typedef struct SQxLvEyeDeviceInfoEx {
    QXLV_DEVICE_INFO_HEAD_FIELDS
    uint32_t nSensorCode;      /* 12578 */
    uint32_t nWidth;           /* image width */
    uint32_t nHeight;          /* image height */
    uint32_t nFixedDisparity;  /* set by the device when it opens */
    uint8_t byCapability;      /* bit 0 stereo cap, bit 1 set, bit 2 colour cap */
    uint32_t nMaxFrameIndex;
    uint32_t nMaxTimeStamp;
    uint32_t nHardwareVersion;
    char szIPText[64];
    char szVersion[64];
    uint32_t eIPType;          /* EQxLvEthernetEyeIPType */
    char szEthIP[16];          /* the address used to connect */
    char szEthMAC[18];
    char szHostIP[16];         /* local card the sensor was reached through */
    char szHostMAC[18];
    uint8_t byReserved[8];
    char szMaker[8];
    uint8_t bySerial[8];
    uint32_t nTag2;
    uint32_t nTag4;
    uint32_t nTag8;
    char szTag16[32];
    uint32_t nSupportUDPFilter;
    uint32_t nTag64;
    SQxNetCardInfo sNetCard;   /* the local card the sensor answered on */
} SQxLvEyeDeviceInfoEx;

QXLV_STATIC_ASSERT(sizeof(SQxNetCardInfo) == 284, "SQxNetCardInfo is 284 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxNetCardInfo, nCheckValue) == 280, "SQxNetCardInfo layout");
QXLV_STATIC_ASSERT(sizeof(SQxLvNubraInfo) == 492, "SQxLvNubraInfo is 492 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvEyeDeviceInfoEx) == 1084, "SQxLvEyeDeviceInfoEx is 1084 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLvEyeDeviceInfoEx, nSensorCode) == 492, "information head is shared");
QXLV_STATIC_ASSERT(offsetof(SQxLvEyeDeviceInfoEx, szEthIP) == 656, "SQxLvEyeDeviceInfoEx layout");
QXLV_STATIC_ASSERT(offsetof(SQxLvEyeDeviceInfoEx, sNetCard) == 800, "SQxLvEyeDeviceInfoEx layout");
#undef QXLV_INFO_ASSERT

#endif
