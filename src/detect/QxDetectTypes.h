// Enumerations and records of the detection tools that the C interface also
// passes through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "QxLvDetect.h"  // SQxLaserLineData, SQxOutputFrameProps
#include "detect/QxDetectSuites.h"

// Source of a laser tool's X offset.
enum EQxPointCloudProcMode : uint32_t {
    kePointCloudProcMode_Speed = 1,      // time-stamp difference x run speed x 1e-6
    kePointCloudProcMode_Encoder = 2,    // encoder suite distance difference
    kePointCloudProcMode_FixedStep = 3,  // fixed step per line
};

// Capture mode of a laser tool; accepted and ignored.
enum EQxLaserCaptureMode : uint32_t {
    keLaserCaptureMode_Default = 0,
};

// Stream mode of an image stream (instead of an EQxDetectType code).
constexpr uint32_t keDetectType_ImageCapture = 0xFFFFFFFFu;

static_assert(sizeof(SQxOutputFrameProps) == 16, "frame properties are 16 bytes");
