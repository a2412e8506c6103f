// The device operations that are declared but not built yet: one list per
// class, one line per operation with the subject it belongs to. Each line
// becomes an override that answers keErrorCode_NotSupported (flags false,
// values 0, pointers null; a code out-argument receives
// keErrorCode_NotSupported) and an entry of QxPending::kOperations, which the
// tests read. Building an operation means deleting its line here and writing
// it in its class; the lists shrink to nothing.
//
// Line format: X(result type, name, (parameter types), code argument or
// nullptr, "subject").
#pragma once
#include <cstddef>
#include <iterator>
#include <span>
#include <type_traits>

#include "QxLvDetect.h"

namespace QxPending {
// The answer of an operation that is not built.
template <class R>
R Answer() {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_same_v<R, int>) {
        return keErrorCode_NotSupported;
    } else {
        return R{};
    }
}
inline void Mark(int* code) {
    if (code) *code = keErrorCode_NotSupported;
}
inline void Mark(std::nullptr_t) {}

struct SQxOperation {
    const char* owner;    // the class that lacks it
    const char* name;     // the operation
    const char* subject;  // what it belongs to, in words
};
}  // namespace QxPending

// Expands one line into an override inside the class that lacks it.
#define QX_PENDING_OVERRIDE(R, Name, Params, Code, Subject) \
    R Name Params override {                                \
        QxPending::Mark(Code);                              \
        return QxPending::Answer<R>();                      \
    }

// CQxXilinxLumoDevice: the built-in sensor (all built).
#define QX_PENDING_SENSOR(X)

// CQxXilinxCalibDataOpera: the calibration data on the sensor (all built).
#define QX_PENDING_CALIB_DATA(X)

// CQxXilinxFileSystemOpera: the sensor's file system (all built).
#define QX_PENDING_FILE_SYSTEM(X)

// CQxXilinxDeviceSensorInterface: the image sensors of the stereo pair (all built).
#define QX_PENDING_SENSOR_INTERFACE(X)

// CQxXilinxHardwareLaserAlgo: the laser-algorithm registers (all built).
#define QX_PENDING_LASER_ALGO(X)

// CQxDetectFactory (detect factory): the result pools and tools whose classes are not built yet.
#define QX_PENDING_DETECT_FACTORY(X)

namespace QxPending {
#define QX_PENDING_SENSOR_ROW(R, Name, Params, Code, Subject) {"CQxXilinxLumoDevice", #Name, Subject},
#define QX_PENDING_CALIB_ROW(R, Name, Params, Code, Subject) {"CQxXilinxCalibDataOpera", #Name, Subject},
#define QX_PENDING_FILE_ROW(R, Name, Params, Code, Subject) {"CQxXilinxFileSystemOpera", #Name, Subject},
#define QX_PENDING_IMAGE_SENSOR_ROW(R, Name, Params, Code, Subject) {"CQxXilinxDeviceSensorInterface", #Name, Subject},
#define QX_PENDING_ALGO_ROW(R, Name, Params, Code, Subject) {"CQxXilinxHardwareLaserAlgo", #Name, Subject},
#define QX_PENDING_FACTORY_ROW(R, Name, Params, Code, Subject) {"CQxDetectFactory", #Name, Subject},
// Every operation of the lists, in list order, after a first row that only
// keeps the array from being empty once every operation is built.
// clang-format off
inline constexpr SQxOperation kOperationRows[] = {
    {nullptr, nullptr, nullptr},
    QX_PENDING_SENSOR(QX_PENDING_SENSOR_ROW)
    QX_PENDING_CALIB_DATA(QX_PENDING_CALIB_ROW)
    QX_PENDING_FILE_SYSTEM(QX_PENDING_FILE_ROW)
    QX_PENDING_SENSOR_INTERFACE(QX_PENDING_IMAGE_SENSOR_ROW)
    QX_PENDING_LASER_ALGO(QX_PENDING_ALGO_ROW)
    QX_PENDING_DETECT_FACTORY(QX_PENDING_FACTORY_ROW)
};
// clang-format on
#undef QX_PENDING_SENSOR_ROW
#undef QX_PENDING_CALIB_ROW
#undef QX_PENDING_FILE_ROW
#undef QX_PENDING_IMAGE_SENSOR_ROW
#undef QX_PENDING_ALGO_ROW
#undef QX_PENDING_FACTORY_ROW
inline constexpr std::span<const SQxOperation> kOperations{kOperationRows + 1, std::size(kOperationRows) - 1};
inline constexpr size_t kOperationCount = kOperations.size();
}  // namespace QxPending
