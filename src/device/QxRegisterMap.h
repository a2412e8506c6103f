// The sensor's register map: one row per register (name, address, width,
// wide write, access). Every register the library touches is named here and
// nowhere else; the device, its settings and the hardware objects take their
// descriptors from this file.
//
//   width      bytes a read answers and a plain write carries; 0 for an action
//              register written without data
//   wide       a second, longer write the register takes (a record written
//              with its companion word), 0 when there is none
//   access     how the library uses it: read, write or both; Short marks a
//              register written with fewer bytes than its width (texts)
//
// Registers read with an index argument (the name, type and log lists) carry
// the width of one answer; their answers are checked where they are read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>

// Turns two macro lists of register rows into compile-time descriptors, so that a register's
// address and byte counts are written down once and used under a k-prefixed name. The lists are
// expanded first into named constants and then, with the row macros redefined, into arrays that
// copy those constants, so the constants must come first. Find searches the combined array by
// address, Wide derives the descriptor of a longer write from a row, and R4 makes a descriptor for
// an address computed at run time. A check at the end stops the build when two rows share an
// address. There is no mutable state.
enum EQxRegAccess : uint8_t {
    // Read and Write are separate bits, so a descriptor's access is a set and has to be tested
    // with a bitwise and. Comparing for equality with this value would miss the rows marked RW,
    // whose value is 3.
    keRegAccess_Read = 1,
    // Wide puts this bit alone into its result. On its own it marks registers such as SerialNum
    // and DeviceID, which have a width but are not read through their row.
    keRegAccess_Write = 2,
    // The union of the two bits above, 1 | 2 = 3. It is also the default of the descriptor's
    // access field, so a descriptor built from just an address and a width, as R4 does, counts as
    // readable and writable.
    keRegAccess_RW = 3,
    // A modifier to be combined with a direction, not a direction of its own. DeviceName is
    // declared as RW | keRegAccess_Short, which gives 3 | 4 = 7: reads and writes are both meant,
    // and a write may carry fewer than the 32 bytes of its width.
    keRegAccess_Short = 4,
};

// A plain aggregate that is filled by position, both in the row macro and in R4, so the order of
// the fields is part of the contract: swapping the two widths would still compile and would change
// what goes on the wire. The defaults let R4 give two values and leave the rest. Descriptors are
// small and are passed by value, so a function may change its own copy, as Wide does, without
// touching the map.
struct SQxRegDesc {
    // The register's identity, unique within the map, but not a byte offset. DeviceID at 0x100030
    // is 16 bytes wide while Capability sits at 0x100034, so address plus width says nothing about
    // where the next register begins. Nor are addresses bound to multiples of four: VerticalFlip
    // is at 0x400132. Do not add a check for overlap or alignment on these numbers.
    uint32_t nAddress;
    // SetValue and GetInto cap this at their local buffer, which is the larger of 8 bytes and the
    // value's size: reading an 8-byte register such as TickPeriod into a uint32_t requests 8 bytes
    // and keeps the first 4. SetBytes and GetBytes pass it on uncapped, so the caller's memory
    // must hold the full width, 4096 bytes for SensorColorMap. A width of 0 does not by itself
    // mean a write action, since SwingLogEntry is a read row with 0.
    uint32_t nWidth;          // bytes on the wire
    // The register helpers look at nWidth and ignore this field, so the longer write takes place
    // just when the caller passes the descriptor through Wide first. GaussDenoise, for example, is
    // written with 4 bytes through its plain row and with 8 through Wide.
    uint32_t nWideWidth = 0;  // the longer write, 0 when there is none
    // Kept as a byte and not as the enum type, because combining enumerators with | yields an
    // integer. It describes the register and does not steer a transfer: the helpers in QxReg take
    // the address and the width from the descriptor and leave the direction to the caller's choice
    // of setter or getter.
    uint8_t nAccess = keRegAccess_RW;
    // The row's name without the k prefix, as a string literal, so the pointer stays valid for the
    // whole run and copies of the descriptor can share it. It is null in descriptors made by R4,
    // so code that prints it must allow for that.
    const char* szName = nullptr;
};

// A register reached by a computed address (table rows, list entries).
constexpr SQxRegDesc R4(uint32_t address) { return SQxRegDesc{address, 4}; }

// The laser-algorithm table in its row order (the row number is part of the
// parameter file and of the register index). Each row is one 32-bit register;
// the name is the sensor's own.
#define QX_LASER_ALGO_ROWS(X)               \
    X(SupportSS, 0x600004)                  \
    X(LineDispatchWinSize, 0x600008)        \
    X(LineDispatchWinMinThres, 0x60000C)    \
    X(LinePDMinGap, 0x600010)               \
    X(LinePDRecordEdgePkgFlagIn, 0x600014)  \
    X(PkInfoPnsrMinCheckLen, 0x600018)      \
    X(PkInfoPixelBoundary, 0x60001C)        \
    X(PkInfoMaxLineWidth, 0x600020)         \
    X(PkInfoPkWpkSameRng, 0x600024)         \
    X(PkInfoMax3DWidth, 0x600028)           \
    X(PkInfoStaureateValTh, 0x60002C)       \
    X(PkInfoGaussLineWidth, 0x600030)       \
    X(PkInfoGaussMaxDeviation, 0x600034)    \
    X(RgnMacroRemoveWeakEnd, 0x600038)      \
    X(RgnMacroWeakEndChkLen, 0x60003C)      \
    X(RgnMacroMinEnergyK, 0x600040)         \
    X(RgnMacroValidRgnMinLen, 0x600044)     \
    X(CalibPtSnrTh, 0x600048)               \
    X(CalibBetterPtValTh, 0x60004C)         \
    X(CalibBetterPtRunLenTh, 0x600050)      \
    X(CalibBetterRgnPtNumTh, 0x600054)      \
    X(CalibBetterRgnPtNumRatio, 0x600058)   \
    X(CalibBetterIterateWinTh, 0x60005C)    \
    X(LrPtGenDistVrTh, 0x600064)            \
    X(LrPtGenWeakEnhangceFlag, 0x600068)    \
    X(LrPtGenStrongSSFlag, 0x60006C)        \
    X(LrPtGenValidSSLenTh, 0x600070)        \
    X(LrPtGenSupportMultiMatch, 0x600074)   \
    X(LrPtGenNoisyLenTh, 0x600078)          \
    X(LrPtGenSsMaxParallaxDeviTh, 0x60007C) \
    X(LrPtGenLargeDepthOfField, 0x600080)   \
    X(LrPtGenMultiChkRunLenTh, 0x600084)    \
    X(SmoothingWinSize, 0x60012C)           \
    X(SmoothingDigiGain, 0x600130)          \
    X(CalibParallaxOffset, 0x600060)        \
    X(DegenerationTh, 0x600134)             \
    X(DeGenerationNoiseTh, 0x600138)        \
    X(PlaneFlag, 0x60013C)

// Every other register: X(name, address, width, wide write, access).
#define QX_REGISTER_ROWS(X)                                                     \
    /* identity, modes and switches */                                          \
    X(SerialNum, 0x100004, 8, 0, Write)                                         \
    X(TriggerMode, 0x10001C, 4, 0, RW)                                          \
    X(DynamicROI, 0x100020, 4, 0, RW)                                           \
    X(Accelerator, 0x100028, 4, 0, Write)                                       \
    X(ImageDataMode, 0x10002C, 4, 0, Read)                                      \
    X(DeviceID, 0x100030, 16, 0, Write)                                         \
    X(Capability, 0x100034, 4, 0, Read)                                         \
    X(TriggerPolar, 0x100050, 4, 0, RW)                                         \
    X(GaussDenoise, 0x100054, 4, 8, RW)                                         \
    X(TickPeriod, 0x10005C, 8, 0, Read)                                         \
    X(TriggerDivCoe, 0x100064, 4, 0, RW)                                        \
    X(IgnoreExtSignal, 0x100068, 4, 0, RW)                                      \
    X(HwExtEn, 0x10006C, 4, 0, RW)                                              \
    X(SoftExtEn, 0x100070, 4, 0, RW)                                            \
    X(SwapTrigger, 0x100074, 4, 0, RW)                                          \
    X(FrameIdMode, 0x100078, 4, 0, Read)                                        \
    X(FrameHeadReport, 0x10008C, 4, 0, Write)                                   \
    X(EnableCalibROI, 0x100090, 4, 0, Read)                                     \
    X(PLVersion, 0x100094, 32, 0, Read)                                         \
    X(EnableChipInfo, 0x100098, 4, 0, Write)                                    \
    X(LowPowerMode, 0x1000A0, 4, 0, RW)                                         \
    X(LowPowerDuration, 0x1000A4, 8, 0, RW)                                     \
    X(OutputLaserLine, 0x1000AC, 4, 0, RW)                                      \
    X(OutputCoalData, 0x1000B0, 4, 0, RW)                                       \
    X(DeviceName, 0x1000B4, 32, 0, RW | keRegAccess_Short)                      \
    X(EnInPointSignal, 0x1000D8, 4, 0, RW)                                      \
    X(GraySource, 0x1000DC, 4, 0, RW)                                           \
    X(EncoderStatus, 0x1000E0, 12, 0, Read)                                     \
    X(PostFrameNum, 0x100100, 4, 0, RW)                                         \
    X(FineTune, 0x100104, 4, 0, RW)                                             \
    X(SpeedMode, 0x100108, 4, 0, RW)                                            \
    X(SpeedCoe, 0x10010C, 4, 0, RW)                                             \
    X(RGBMaxSearchRng, 0x100114, 4, 0, RW)                                      \
    X(RGBDOffsetDistance, 0x100118, 4, 0, RW)                                   \
    X(DeltaStream, 0x100120, 4, 0, Write)                                       \
    X(RGBImage, 0x100128, 0, 0, Read)                                           \
    X(LowPowerLevel, 0x100210, 4, 0, RW)                                        \
    X(EncoderTimeFactor, 0x100214, 8, 0, Read)                                  \
    X(ResetEncoder, 0x100220, 0, 0, Write)                                      \
    X(AutoControlExtLight, 0x100240, 4, 0, RW)                                  \
    X(AutoControlWaitTime, 0x100244, 4, 0, RW)                                  \
    /* capture, feature record and time stamp */                                \
    X(CaptureMode, 0x120014, 4, 0, RW)                                          \
    X(FeatureData, 0x120018, 255, 0, RW)                                        \
    X(TrigDelay, 0x12001C, 4, 0, RW)                                            \
    X(SupportTimeStamp, 0x120020, 4, 0, Read)                                   \
    X(TimeStamp, 0x120024, 4, 0, RW)                                            \
    X(TimeStampCounter, 0x120028, 8, 0, Read)                                   \
    /* stream, phases and chip information */                                   \
    X(StreamRunning, 0x200018, 4, 0, Read)                                      \
    X(PhaseLeft, 0x210000, 16, 0, Read)                                         \
    X(PhaseRight, 0x210010, 16, 0, Read)                                        \
    X(PhaseColor, 0x210020, 16, 0, Read)                                        \
    X(ChipInfo1, 0x220000, 12, 0, Read)                                         \
    X(ChipInfo2, 0x220010, 12, 0, Read)                                         \
    X(ChipInfo3, 0x220020, 12, 0, Read)                                         \
    X(ChipInfo4, 0x220030, 12, 0, Read)                                         \
    X(OnlyResult, 0x220040, 4, 0, Read)                                         \
    /* stereo and calibration */                                                \
    X(QMatrix, 0x300000, 128, 0, Read)                                          \
    X(FixedDisparity, 0x300080, 4, 0, Read)                                     \
    X(Ref3D, 0x300084, 24, 0, RW)                                               \
    X(RotateMap, 0x3000D8, 4, 0, RW)                                            \
    X(UseDynamicCalib, 0x300100, 4, 0, RW)                                      \
    X(RefPlaneParam, 0x300104, 40, 0, RW)                                       \
    X(SingleEye, 0x30012C, 4, 0, RW)                                            \
    X(SingleEyeParam, 0x300130, 16, 0, RW)                                      \
    X(BinQMatrix, 0x300200, 128, 0, Read)                                       \
    X(BinFixedDisparity, 0x300280, 4, 0, Read)                                  \
    X(UseStaticCalib, 0x300404, 4, 0, RW)                                       \
    /* acquisition and ROIs */                                                  \
    X(ROIBasic, 0x400000, 20, 0, RW)                                            \
    X(FrameRate, 0x400014, 4, 8, RW)                                            \
    X(Expose, 0x400018, 4, 0, RW)                                               \
    X(Gain1, 0x40001C, 4, 0, RW)                                                \
    X(Gain2, 0x400020, 4, 0, RW)                                                \
    X(ROIBlock, 0x40006C, 64, 0, RW)                                            \
    X(Projection, 0x4000AC, 12, 0, Read)                                        \
    X(TriggerDelay, 0x400120, 4, 0, RW)                                         \
    X(TriggerDelay9, 0x400124, 4, 0, RW)                                        \
    X(SwapLR, 0x400128, 4, 0, RW)                                               \
    X(VerticalFlip, 0x400132, 4, 0, RW)                                         \
    X(BinMode, 0x400140, 4, 0, Read)                                            \
    X(RGBRotateType, 0x400160, 4, 0, RW)                                        \
    X(ROIExtended, 0x400214, 24, 0, RW)                                         \
    X(SideCaptureExpose, 0x40030C, 4, 0, RW)                                    \
    X(SideCapture, 0x400310, 4, 0, RW)                                          \
    X(SupportLowExp, 0x400314, 4, 0, Read)                                      \
    X(LowExp, 0x400318, 4, 0, RW)                                               \
    X(MulRateHDR, 0x40031C, 4, 0, Write)                                        \
    X(MulInterRate, 0x400320, 4, 0, RW)                                         \
    X(MulRateCycle, 0x400324, 4, 0, RW)                                         \
    X(LowExpNum, 0x400328, 4, 0, RW)                                            \
    /* colour camera and colour image settings */                               \
    X(RGBRVal, 0x40002C, 4, 0, RW)                                              \
    X(RGBGVal, 0x400030, 4, 0, RW)                                              \
    X(RGBBVal, 0x400034, 4, 0, RW)                                              \
    X(RGBAWB, 0x400038, 4, 0, RW)                                               \
    X(RGBROI, 0x40003C, 16, 32, RW)                                             \
    X(RGBFrameRate, 0x40004C, 4, 0, RW)                                         \
    X(RGBExpose, 0x400050, 4, 0, RW)                                            \
    X(RGBGain, 0x400054, 4, 0, RW)                                              \
    X(RGBTriggerMode, 0x400058, 4, 0, RW)                                       \
    X(RGBTriggerCount, 0x40005C, 4, 0, RW)                                      \
    X(RGBDelaySnapShot, 0x400064, 8, 0, RW)                                     \
    X(RGBEnable, 0x400068, 4, 0, RW)                                            \
    X(RGBAutoExpose, 0x4000C8, 4, 0, RW)                                        \
    X(RGBAutoExposeThres, 0x4000CC, 4, 0, RW)                                   \
    X(RGBAutoExposeTimeOut, 0x4000D0, 4, 0, RW)                                 \
    X(RGBColorMatrix, 0x4000D4, 72, 0, RW)                                      \
    X(RGBAWBAlgo, 0x40011C, 4, 0, Write)                                        \
    X(RGBGrayMode, 0x400138, 4, 0, RW)                                          \
    X(RGBImageType, 0x40013C, 4, 0, Read)                                       \
    X(RGBRotate180, 0x40015C, 4, 0, RW)                                         \
    X(LRSensorType, 0x400218, 4, 0, RW)                                         \
    X(RGBHDR, 0x400300, 4, 0, RW)                                               \
    X(RGBHDRHighExpose, 0x400304, 4, 0, RW)                                     \
    X(RGBHDRLowExpose, 0x400308, 4, 0, RW)                                      \
    X(RGBColorSync, 0x10009C, 4, 0, RW)                                         \
    X(RGBASyncParam, 0x10011C, 24, 0, RW)                                       \
    X(RGBRefreshExpose, 0x10012C, 0, 0, Read)                                   \
    X(Trans3DRGBImage, 0x1000F8, 4, 0, RW)                                      \
    X(SensorColorMap, 0x120008, 4096, 0, RW)                                    \
    X(RGBOutputChannel, 0x120010, 4, 0, RW)                                     \
    X(RGBWidth, 0x740000, 4, 0, Read)                                           \
    X(RGBHeight, 0x740004, 4, 0, Read)                                          \
    /* swing motor */                                                           \
    X(SwingBlock, 0x500000, 4, 0, Read)                                         \
    X(SwingEnable, 0x500004, 4, 0, RW)                                          \
    X(SwingScanMode, 0x500008, 4, 0, RW)                                        \
    X(SwingWorkDistance, 0x50000C, 8, 0, RW)                                    \
    X(SwingOffsetParam, 0x500014, 16, 0, RW)                                    \
    X(InterruptTimes, 0x50002C, 12, 0, Read)                                    \
    X(ClearInterruptTime, 0x500030, 0, 0, Write)                                \
    X(SwingStopStatus, 0x500034, 4, 0, Read)                                    \
    X(SwingLogEntry, 0x50003C, 0, 0, Read)                                      \
    X(SwingAngleResolution, 0x500040, 4, 0, RW)                                 \
    /* camera cover, servo, IO control, trigger signal, angles */               \
    X(TriggerDebounce, 0x100124, 4, 0, RW)                                      \
    X(TriggerSignal, 0x10021C, 4, 0, Read)                                      \
    X(SwingEncode, 0x220055, 4, 0, Read)                                        \
    X(AngleOffset, 0x500044, 8, 0, Read)                                        \
    X(ServoCycle, 0x530000, 4, 0, RW)                                           \
    X(ServoPulseWidth, 0x530004, 4, 0, RW)                                      \
    X(ServoData, 0x530008, 24, 0, RW)                                           \
    X(ServoPolarity, 0x53000C, 4, 0, RW)                                        \
    X(ServoDefaultWidth, 0x530010, 4, 0, RW)                                    \
    X(IOControl, 0x530018, 4, 0, RW)                                            \
    X(IODebounce, 0x53001C, 4, 0, RW)                                           \
    /* laser light, strobe, PWM, external light, channel 3 */                   \
    X(LaserLevel, 0x520004, 4, 0, RW)                                           \
    X(LaserRange, 0x520008, 8, 0, Read)                                         \
    X(LaserSupportTurnOff, 0x52000C, 4, 0, RW)                                  \
    X(LaserSupportChangeLevel, 0x520010, 4, 0, RW)                              \
    X(LaserEnable, 0x520014, 4, 0, RW)                                          \
    X(SupportStrobeByPl, 0x521000, 4, 0, Read)                                  \
    X(InstallStrobe, 0x521004, 4, 0, RW)                                        \
    X(SupportStrobe, 0x521008, 4, 0, Read)                                      \
    X(TurnOnStrobe, 0x52100C, 4, 0, RW)                                         \
    X(EnableStrobe, 0x521010, 4, 0, RW)                                         \
    X(StrobeTime, 0x521014, 4, 0, RW)                                           \
    X(StrobeTimeOffset, 0x521018, 4, 0, RW)                                     \
    X(SupportPwmByPl, 0x52101C, 4, 0, Read)                                     \
    X(InstallPwm, 0x521020, 4, 0, RW)                                           \
    X(SupportPwmControl, 0x521024, 4, 0, Read)                                  \
    X(PwmFreq, 0x521028, 4, 0, RW)                                              \
    X(PwmRatio, 0x52102C, 4, 0, RW)                                             \
    X(SupportExtLightByPl, 0x521030, 4, 0, Read)                                \
    X(InstallExtLight, 0x521034, 4, 0, RW)                                      \
    X(SupportExtLight, 0x521038, 4, 0, Read)                                    \
    X(EnableExtLight, 0x52103C, 4, 0, RW)                                       \
    /* anti-reflection */                                                       \
    X(AntiReflectGain, 0x521040, 4, 0, RW)                                      \
    X(AntiReflectCmpsDir, 0x521044, 4, 0, RW)                                   \
    X(AntiReflectCmpsDot, 0x521048, 4, 0, RW)                                   \
    X(AntiReflectDebug, 0x52104C, 4, 0, RW)                                     \
    /* further switches: laser-line output, debug register, RS-485, contrast */ \
    X(OutputLaserInterval, 0x100200, 4, 0, RW)                                  \
    X(OutputTearData, 0x100204, 4, 0, RW)                                       \
    X(DebugRegister, 0x120004, 8, 0, Write)                                     \
    X(Signal485, 0x12000C, 4, 0, RW)                                            \
    X(LaserContrastRatio, 0x220054, 8, 0, Read)                                 \
    X(SupportCh3ByPl, 0x521050, 4, 0, Read)                                     \
    X(InstallCh3, 0x521054, 4, 0, RW)                                           \
    X(SupportCh3, 0x521058, 4, 0, Read)                                         \
    X(EnableCh3, 0x52105C, 4, 0, RW)                                            \
    X(Ch3Freq, 0x521060, 4, 0, RW)                                              \
    X(Ch3Ratio, 0x521064, 4, 0, RW)                                             \
    /* laser algorithm beyond the table */                                      \
    X(CalibMatrix, 0x600088, 128, 0, Read)                                      \
    X(OriPoint, 0x600108, 4, 0, Write)                                          \
    X(Compute3DSmoothing, 0x600140, 4, 0, RW)                                   \
    X(DynamicCalibMode, 0x600144, 4, 0, RW)                                     \
    X(PresetProfile, 0x60014C, 4, 0, RW)                                        \
    X(StaticCalibMode, 0x600150, 4, 0, RW)                                      \
    X(CustomPlaneFlag, 0x600154, 4, 0, RW)                                      \
    X(AutoPlaneFlag, 0x600158, 4, 0, RW)                                        \
    X(CalibRecord, 0x60015C, 48, 0, RW)                                         \
    X(PlaneFlagCopy, 0x600160, 4, 0, RW)                                        \
    /* system */                                                                \
    X(ProjectType, 0x700000, 4, 0, Read)                                        \
    X(FrameHeadSize, 0x700004, 4, 0, Read)                                      \
    X(FrameHeadTail, 0x700008, 4, 0, Read)                                      \
    X(FPSRange, 0x70000C, 8, 0, Read)                                           \
    X(Runtime, 0x700024, 8, 0, Read)                                            \
    X(SensorChipType, 0x70002C, 4, 0, Read)                                     \
    X(PetaLinuxVer, 0x700030, 16, 0, Read)                                      \
    X(GetDateTime, 0x700034, 14, 0, Read)                                       \
    X(EthSendDataLength, 0x700048, 4, 0, Write)                                 \
    X(SensorRegType, 0x700058, 4, 0, Read)                                      \
    X(SensorRegName, 0x700060, 0, 0, Read)                                      \
    X(SensorRegCount, 0x700064, 4, 0, Read)                                     \
    X(RTCStatus, 0x700068, 4, 0, Read)                                          \
    X(ProductName, 0x70006C, 6, 0, Read)                                        \
    X(EMMCSerial, 0x700070, 4, 0, Read)                                         \
    X(FSBLCapability, 0x700074, 4, 0, Read)                                     \
    X(QSpiSerial, 0x700080, 8, 0, Read)                                         \
    X(CapabilityStore, 0x710000, 4, 0, RW)                                      \
    X(MaxROIWidth, 0x710004, 4, 0, Read)                                        \
    X(RunningFPS, 0x710010, 4, 0, Read)                                         \
    X(LimitFPS, 0x710014, 4, 0, RW)                                             \
    X(FPSRangeEx, 0x710028, 8, 0, Read)                                         \
    X(MinROIWidth, 0x71002C, 4, 0, Read)                                        \
    X(ScaleX, 0x710030, 4, 0, Read)                                             \
    X(ScaleY, 0x710034, 4, 0, Read)                                             \
    /* calibration data, calibration interface and stereo map */                \
    X(RGBParallaxOffset, 0x4000C4, 4, 0, RW)                                    \
    X(RGBCamInfo, 0x300300, 16, 0, RW)                                          \
    X(RGBCalibRT, 0x300310, 48, 0, RW)                                          \
    X(LaserFilterY, 0x600164, 16, 0, RW)                                        \
    X(LaserFilterZ, 0x600168, 16, 0, RW)                                        \
    X(SparseMapReg1, 0x700050, 8, 0, Read)                                      \
    X(SparseMapReg0, 0x700054, 8, 0, Read)                                      \
    X(LinkSpeed, 0x710018, 4, 0, Read)                                          \
    X(OutWidth, 0x710008, 4, 0, Read)                                           \
    X(OutHeight, 0x71000C, 4, 0, Read)                                          \
    X(LROffset, 0x3000C8, 4, 0, RW)                                             \
    X(TBOffset, 0x3000CC, 4, 0, RW)                                             \
    X(EnableLROffset, 0x3000D0, 4, 0, RW)                                       \
    X(EnableTBOffset, 0x3000D4, 4, 0, RW)                                       \
    X(ReverseChannel, 0x400144, 4, 0, RW)                                       \
    X(SingleEyeCamera, 0x300350, 4, 0, Read)                                    \
    X(SwitchSingleEye, 0x300354, 4, 0, RW)                                      \
    X(StrobeTriggerMode, 0x1000F0, 4, 0, RW)                                    \
    X(StrobeTriggerModeOld, 0x100058, 4, 0, RW)                                 \
    X(StrobeTriggerOn, 0x1000F4, 4, 0, RW)                                      \
    X(SwingLogSwitch, 0x720000, 4, 0, Write)                                    \
    X(SetDateTime, 0x730000, 14, 0, Write)                                      \
    X(SensorRegValues, 0x800000, 4, 0, RW)                                      \
    /* firmware update and programs */                                          \
    X(UserNumber, 0x100040, 16, 0, RW)                                          \
    X(FSBLVersion, 0x700020, 4, 0, Read)                                        \
    /* further switches, stream control and checks */                           \
    X(ReSync, 0x100208, 4, 0, Write)                                            \
    X(ReSyncSample, 0x10020C, 4, 0, Write)                                      \
    X(PupilDistance, 0x100224, 4, 0, RW)                                        \
    X(QuickMode, 0x100228, 4, 0, RW)                                            \
    X(DisableStream, 0x110000, 4, 0, RW)                                        \
    X(ModbusBaudRate, 0x120000, 4, 0, RW)                                       \
    X(AddWriteAccount, 0x740010, 64, 0, Write)                                  \
    X(ClearWriteAccount, 0x740014, 0, 0, Write)                                 \
    X(CheckWriteAccount, 0x740018, 64, 0, Write)                                \
    X(AppAlgo, 0x100088, 4, 0, Write)                                           \
    /* image-sensor interface, emulation and tracking scan */                   \
    X(SensorErrorStatus, 0x220050, 4, 0, Read)                                  \
    X(FixedPhaseEnable, 0x400148, 4, 0, RW)                                     \
    X(SensorLenType, 0x40014C, 4, 0, RW)                                        \
    X(FixedPhase, 0x400150, 32, 0, RW)                                          \
    X(OutOfPhaseArea, 0x400154, 8, 0, RW)                                       \
    X(AutoResetPhase, 0x400200, 4, 0, RW)                                       \
    X(ResetPhase, 0x400204, 0, 0, Read)                                         \
    X(AutoResetPhaseThreshold, 0x400208, 4, 0, RW)                              \
    /* read with the reply's own length; the width is what */                   \
    /* the simulated sensor answers */                                          \
    X(AutoPhaseDelta, 0x40020C, 24, 0, Read)                                    \
    X(ErrorPhaseValue, 0x400210, 16, 0, Read)                                   \
    X(EmulationSupport, 0x100230, 0, 0, Read)                                   \
    X(EmulationMode, 0x100234, 4, 0, RW)                                        \
    X(EmulationImage, 0x100238, 64, 0, Write)                                   \
    X(EmulationResolution, 0x10023C, 8, 0, RW)

namespace QxDevReg {

// These three macros let a row say Read, Write or RW instead of the full enumerator. The row macro
// pastes the word onto QX_REG_ACCESS_ and the preprocessor then replaces the resulting name, so
// they must be defined before the lists are expanded into constants. A misspelt access word leaves
// a name that nothing defines and the build fails, so a wrong word cannot slip through as a
// number.
#define QX_REG_ACCESS_Read keRegAccess_Read
// Through this name a row such as DeviceID ends up with the access value 2.
#define QX_REG_ACCESS_Write keRegAccess_Write
// Pasting joins just the first token of the argument, which is why a row may add a modifier after
// RW. For DeviceName the argument RW | keRegAccess_Short becomes QX_REG_ACCESS_RW |
// keRegAccess_Short, then 3 | 4 = 7. Writing the modifier first would paste the prefix onto the
// modifier's name instead and fail to compile.
#define QX_REG_ACCESS_RW keRegAccess_RW
// Makes one named constant from one row: X(GaussDenoise, 0x100054, 4, 8, RW) becomes kGaussDenoise
// with {0x100054, 4, 8, 3, "GaussDenoise"}. The semicolon belongs to the macro because the lists
// put no separator between rows. The constants are inline so that several source files can include
// this header and still share one object per register. Two rows with the same name fail here as a
// redefinition, which the address check further down would not notice. The cast turns the integer
// left by a | back into the field's byte.
#define QX_REG_ROW(name, address, width, wide, access) \
    inline constexpr SQxRegDesc k##name{address, width, wide, uint8_t(QX_REG_ACCESS_##access), #name};
// Supplies the columns that the laser-algorithm table leaves out, so SmoothingWinSize becomes
// {0x60012C, 4, 0, 3, "SmoothingWinSize"}. A register of another width or access therefore cannot
// go into that table and belongs in the general list, as CalibMatrix with its 128 bytes does.
#define QX_ALGO_ROW(name, address) QX_REG_ROW(name, address, 4, 0, RW)
// Both lists have to be expanded into constants before the arrays below, whose initialisers refer
// to them by name. The order of the rows has no effect in this pass, but it does in the arrays:
// CalibParallaxOffset at 0x600060 stands at index 34, after SmoothingDigiGain. Sorting the table
// by address would move it to index 23 and shift the rows from LrPtGenDistVrTh to
// SmoothingDigiGain up by one, changing the row numbers that the parameter file relies on.
QX_LASER_ALGO_ROWS(QX_ALGO_ROW)
QX_REGISTER_ROWS(QX_REG_ROW)
#undef QX_ALGO_ROW
#undef QX_REG_ROW

// The laser-algorithm table, row by row.
#define QX_ALGO_ROW(name, address) k##name,
inline constexpr SQxRegDesc kLaserAlgoRows[] = {QX_LASER_ALGO_ROWS(QX_ALGO_ROW)};
#undef QX_ALGO_ROW

// The whole map: the algorithm table, then every other register.
#define QX_ALGO_ROW(name, address) k##name,
// For the array pass a row shrinks to its constant's name and a comma; the remaining columns are
// accepted and dropped, because the constant already holds them. The earlier definition had to be
// removed first, since a macro may not be redefined with a different body. The comma after the
// last row is allowed in an initialiser list.
#define QX_REG_ROW(name, address, width, wide, access) k##name,
// The elements are copies of the named constants, so compare registers by nAddress and not by
// pointer. The 38 laser-algorithm rows come first, so an index below 38 means the same register
// here as in kLaserAlgoRows, and index 38 is SerialNum. The map as a whole is not sorted by
// address. Remarks between rows of the lists must stay block comments, because lines ending in a
// backslash are joined before comments are removed and a line comment would swallow the rows after
// it.
inline constexpr SQxRegDesc kMap[] = {QX_LASER_ALGO_ROWS(QX_ALGO_ROW) QX_REGISTER_ROWS(QX_REG_ROW)};
#undef QX_ALGO_ROW
#undef QX_REG_ROW
#undef QX_REG_ACCESS_Read
#undef QX_REG_ACCESS_Write
#undef QX_REG_ACCESS_RW

// The descriptor of a register's longer write.
constexpr SQxRegDesc Wide(SQxRegDesc r) {
    // Works on the by-value copy, so the row in the map keeps its normal width. For RGBROI the
    // width goes from 16 to 32, while the address and the name stay. The row must have a wide
    // write: for one without, such as TriggerMode, the result has width 0 and would carry no data.
    // Since nWideWidth is left as it is, applying the function twice gives the same result as
    // applying it once.
    r.nWidth = r.nWideWidth;
    // Replaces the access bits and does not add to them, so RW (3) becomes Write (2). A read
    // answers with the plain width, so reading goes through the original row; for RGBROI that
    // means 16 bytes.
    r.nAccess = keRegAccess_Write;
    return r;
}

// The row of an address, null when the map has none.
constexpr const SQxRegDesc* Find(uint32_t address) {
    // The loop variable has to be a reference: the function returns its address, and a copy would
    // be gone after the return. As a reference it points into the map itself, so the result stays
    // valid for the whole run. The scan is linear because the rows are not in address order. Just
    // the exact start address matches: 0x300000 finds QMatrix, while 0x300004, inside its 128
    // bytes, finds nothing. The address of a descriptor from Wide leads back to the plain row with
    // the plain width.
    for (const SQxRegDesc& r : kMap)
        if (r.nAddress == address) return &r;
    // Reached after the full scan without a match, which is an ordinary outcome for computed
    // addresses: R4(0x800004) is a usable descriptor, yet the map lists just SensorRegValues at
    // 0x800000. Test the result before using it.
    return nullptr;
}

// A chip-information register by kind 1..4.
inline constexpr SQxRegDesc kChipInfo[4] = {kChipInfo1, kChipInfo2, kChipInfo3, kChipInfo4};

}  // namespace QxDevReg

// One row per address.
static_assert([] {
    // The lambda is called on the spot and evaluated by the compiler, so a duplicate address
    // breaks the build and costs nothing at run time. Starting j at i + 1 keeps a row from being
    // compared with itself and visits each pair once. Because it runs over the combined map, it
    // also catches a general row that reuses an address of the laser-algorithm table, for example
    // a second row at 0x60013C beside PlaneFlag. Without this rule Find would return the earlier
    // row and hide the later one. The work grows with the square of the row count, and compilers
    // limit the steps of a constant evaluation.
    for (size_t i = 0; i < std::size(QxDevReg::kMap); ++i)
        for (size_t j = i + 1; j < std::size(QxDevReg::kMap); ++j)
            if (QxDevReg::kMap[i].nAddress == QxDevReg::kMap[j].nAddress) return false;
    // Reached when no pair matched, which lets the assertion hold. Equal addresses are the sole
    // thing ruled out here; byte ranges that overlap, as with LaserFilterY (16 bytes at 0x600164)
    // and LaserFilterZ at 0x600168, pass as intended. The assertion has no message text, so after
    // a failure look for the address of the row added last elsewhere in the two lists.
    return true;
}());
