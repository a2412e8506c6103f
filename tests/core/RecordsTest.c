/* The public records, checked in a C translation unit. */
#include <stddef.h>

#include "QxLvDetect.h"

/* These sizes are part of the binary interface: caller and library each lay out the records
   themselves, so a field added or widened on one side would shift what the other reads. Compiled
   as C, the checks also prove that the header needs no C++. A mismatch stops the build. */
_Static_assert(sizeof(SQxLvEyeDeviceInfoEx) == 1084, "SQxLvEyeDeviceInfoEx is 1084 bytes");
_Static_assert(sizeof(SQxNetCardInfo) == 284, "SQxNetCardInfo is 284 bytes");
_Static_assert(sizeof(SQxLvNubraInfo) == 492, "SQxLvNubraInfo is 492 bytes");
_Static_assert(sizeof(SQxLvNubraDeviceInfoEx) == 736, "SQxLvNubraDeviceInfoEx is 736 bytes");
_Static_assert(sizeof(SQxLaserLineData) == 72, "SQxLaserLineData is 72 bytes");
_Static_assert(sizeof(SQxLaserLineImageData) == 104, "SQxLaserLineImageData is 104 bytes");
_Static_assert(sizeof(SQxLaserLineTearData) == 104, "SQxLaserLineTearData is 104 bytes");
/* Size alone would not notice fields that changed places; the offset does. At 96 of 104 bytes, 8
   remain from this count on. */
_Static_assert(offsetof(SQxLaserLineTearData, nLeftTearCount) == 96, "tear counts at 96");
_Static_assert(sizeof(SQxLvImageData) == 40, "SQxLvImageData is 40 bytes");
_Static_assert(offsetof(SQxLvImageData, nBitsPerChannel) == 32, "bits per channel at 32");
_Static_assert(sizeof(SQxLogisticsResultData) == 88, "SQxLogisticsResultData is 88 bytes");
/* The last 8 bytes of the 88 start here. */
_Static_assert(offsetof(SQxLogisticsResultData, nColorTimeStamp) == 80, "colour time stamp at 80");
_Static_assert(sizeof(SQxLv3DObjectDesc) == 72, "SQxLv3DObjectDesc is 72 bytes");
_Static_assert(sizeof(SQxLv3DObject2DResult) == 80, "SQxLv3DObject2DResult is 80 bytes");
_Static_assert(sizeof(SQxOutputFrameProps) == 16, "SQxOutputFrameProps is 16 bytes");
_Static_assert(sizeof(SQxVideoResolution) == 8, "SQxVideoResolution is 8 bytes");
_Static_assert(sizeof(SQxLvOpenDeviceParam) == 12, "SQxLvOpenDeviceParam is 12 bytes");
_Static_assert(sizeof(SQxLvVersionInfo) == 648, "SQxLvVersionInfo is 648 bytes");

/* Gives this unit a function to link against, as the assertions produce no code; it returns 72. */
int QxTestRecordsCompiled(void) { return (int)sizeof(SQxLaserLineData); }
