/*
 * Turns a result code into a fixed English text through a table that pairs codes with string
 * literals. QxErrorText walks the table and hands back the literal itself, or null. GetErrorInfo
 * calls it, copies the text into the caller's buffer and writes a numbered substitute when the
 * walk finds nothing. The table is constant and the manager object has no fields, so lookups share
 * no changing state and may come in any order.
 */
#include "kernel/QxResourceManager.h"

#include <cstdio>

#include "QxLv/QxLvErrors.h"

namespace {
// One row of the table below. The text is a string literal with static storage, so a pointer taken
// from a row stays valid for the whole run and must not be freed.
struct SQxErrorText {
    int code;
    // Must not be null in a row: QxErrorText returns null for "no such code", so a null text would
    // make a listed code look unknown.
    const char* text;
};

// Rows are matched by code, not by position, so their order would matter only if two rows had the
// same code; the search stops at the first. A new result code needs a row here, otherwise
// GetErrorInfo reports it as unknown. Success has a row as well and so yields a text and true, not
// the substitute.
constexpr SQxErrorText ksErrorTexts[] = {
    {keErrorCode_Success, "Success"},
    {keErrorCode_NoDeviceEnumerator, "No device enumerator"},
    {keErrorCode_NoDeviceManager, "No device manager"},
    {keErrorCode_NoProductDataReader, "No product data reader"},
    {keErrorCode_FrameRateMismatch, "Frame rate mismatch"},
    {keErrorCode_NullBuffer, "Null buffer"},
    {keErrorCode_AppDataLengthMismatch, "Application data length mismatch"},
    {keErrorCode_ChecksumMismatch, "Checksum mismatch"},
    {keErrorCode_InvalidToolHandle, "Invalid tool handle"},
    {keErrorCode_NoAlgo, "No algorithm"},
    {keErrorCode_InvalidDeviceHandle, "Invalid device handle"},
    {keErrorCode_EmptyData, "Empty data"},
    {keErrorCode_ParseFailed, "Parse failed"},
    {keErrorCode_InvalidParam, "Invalid parameter"},
    {keErrorCode_NotInitialized, "SDK not initialized"},
    {keErrorCode_NetCardCheckFailed, "Network card check failed (link speed 100 Mbit/s or less)"},
    {keErrorCode_IPAddressInUse, "IP address in use"},
    {keErrorCode_InvalidGateway, "Invalid gateway"},
    {keErrorCode_InvalidIPAddress, "Invalid IP address"},
    {keErrorCode_InvalidNetMask, "Invalid network mask"},
    {keErrorCode_NetTimeout, "Network timeout"},
    {keErrorCode_SendFailed, "Send failed"},
    {keErrorCode_SocketBroken, "Socket broken"},
    {keErrorCode_NullSendData, "Null send data"},
    {keErrorCode_CreateClientFailed, "Create client failed"},
    {keErrorCode_ConnectFailed, "Connect failed"},
    {keErrorCode_NoFreeConfigSlot, "No free configuration slot"},
    {keErrorCode_CoverDriverFault8, "Cover driver fault 8"},
    {keErrorCode_CoverDriverFault4, "Cover driver fault 4"},
    {keErrorCode_CoverDriverFault2, "Cover driver fault 2"},
    {keErrorCode_CoverDriverFault1, "Cover driver fault 1"},
    {keErrorCode_CoverDriverFault, "Cover driver fault"},
    {keErrorCode_CoverBusy, "Cover busy"},
    {keErrorCode_CoverCloseFault128, "Cover close fault 128"},
    {keErrorCode_CoverOpenFault128, "Cover open fault 128"},
    {keErrorCode_SwingCapturing, "Swing motor is capturing"},
    {keErrorCode_CoverFault256, "Cover fault 256"},
    {keErrorCode_CoverFault1, "Cover fault 1"},
    {keErrorCode_TrackingScanOutputRate, "Tracking scan output rate out of range"},
    {keErrorCode_TrackingScanFrameRate, "Tracking scan frame rate out of range"},
    {keErrorCode_TrackingScanROISize, "Tracking scan ROI size out of range"},
    {keErrorCode_TrackingScanCalibROI, "Tracking scan calibration ROI mismatch"},
    {keErrorCode_RGBNotEnabled, "RGB camera not enabled"},
    {keErrorCode_RestartRequired, "Restart required"},
    {keErrorCode_SwingSPICheckFailed, "Swing motor SPI check failed"},
    {keErrorCode_NoRGBCamera, "No RGB camera"},
    {keErrorCode_NoMapData, "No map data"},
    {keErrorCode_CalibrationAborted, "Calibration aborted"},
    {keErrorCode_NoMapDesc, "No map description"},
    {keErrorCode_NoCmdExecuter, "No command executer"},
    {keErrorCode_ROITooWide, "ROI too wide"},
    {keErrorCode_ROITopMismatch, "ROI out of range or top mismatch"},
    {keErrorCode_ImageSizeOutOfRange, "Image size out of range"},
    {keErrorCode_BadBlockType, "Bad block type"},
    {keErrorCode_NoData, "No data"},
    {keErrorCode_ResponseLengthMismatch, "Response length mismatch"},
    {keErrorCode_FilterNotEnabled, "Filter not enabled"},
    {keErrorCode_NullData, "Null data"},
    {keErrorCode_InsufficientData, "Insufficient data"},
    {keErrorCode_KernelDataLength, "Bad kernel data length"},
    {keErrorCode_ZeroDataLength, "Zero data length"},
    {keErrorCode_SwingMotorError, "Swing motor error"},
    {keErrorCode_InvalidDevice, "Invalid device"},
    {keErrorCode_SwingDriverProtect, "Swing driver protection"},
    {keErrorCode_SwingEncoderError, "Swing encoder error"},
    {keErrorCode_SwingWaitTimeout, "Swing wait timeout"},
    {keErrorCode_SwingDriverError, "Swing driver error"},
    {keErrorCode_BufferTooSmall, "Buffer too small"},
    {keErrorCode_OutOfRange, "Out of range"},
    {keErrorCode_AllocFailed, "Allocation failed"},
    {keErrorCode_BadDirEntry, "Bad directory entry"},
    {keErrorCode_DataVerifyFailed, "Data verification failed"},
    {keErrorCode_BadDataType, "Bad data type"},
    {keErrorCode_NoSurface, "No surface"},
    {keErrorCode_ThresholdOutOfRange, "Threshold out of range"},
    {keErrorCode_GetLaserThresFailed, "Get laser threshold failed"},
    {keErrorCode_DeviceNotFound, "Device not found"},
    {keErrorCode_NotFound, "Not found"},
    {keErrorCode_NotSupportedByBoard, "Not supported by the control board"},
    {keErrorCode_Busy, "Device busy"},
    {keErrorCode_TooFewLines, "Too few lines"},
    {keErrorCode_DataVersionError, "Data version error"},
    {keErrorCode_NullCallback, "Null callback"},
    {keErrorCode_NullRedoOutput, "Null redo output"},
    {keErrorCode_InvalidMulDevHandle, "Invalid multi-device handle"},
    {keErrorCode_DataTooShort, "Data too short"},
    {keErrorCode_OpenFailed, "Open failed"},
    {keErrorCode_RefLineFailed, "Reference line failed"},
    {keErrorCode_DeviceNotOpened, "Device not opened"},
    {keErrorCode_NoResult, "No result"},
    {keErrorCode_NoMemory, "No memory"},
    {keErrorCode_NullParam, "Null parameter"},
    {keErrorCode_BadResolutionIndex, "Bad resolution index"},
    {keErrorCode_NullHandle, "Null handle"},
    {keErrorCode_DeviceOffline, "Device offline"},
    {keErrorCode_CommandTimeout, "Command timeout"},
    {keErrorCode_NotSupported, "Not supported"},
    {keErrorCode_CapabilityNotSupported, "Capability not supported"},
    {keErrorCode_FeatureDataNotSupported, "Feature data not supported"},
    {keErrorCode_UnknownRegName, "Unknown register name"},
    {keErrorCode_AlgoRangeDataError, "Algorithm range data error"},
    {keErrorCode_WriteFailed, "Write failed"},
    {keErrorCode_FileReadIncomplete, "File read incomplete"},
    {keErrorCode_NullLaserFileData, "Null laser file data"},
    {keErrorCode_NullLaserFile, "Null laser file"},
    {keErrorCode_FileOpenFailed, "File open failed"},
    {keErrorCode_FileReadFailed, "File read failed"},
    {keErrorCode_AlgoNotReady, "Algorithm not ready"},
    {keErrorCode_NameNotFound, "Name not found"},
    {keErrorCode_MD5Mismatch, "MD5 mismatch"},
    {keErrorCode_AlgoLoadFailed, "Algorithm load failed"},
    {keErrorCode_ToolNotBound, "Tool not bound"},
    {keErrorCode_CreateToolFailed, "Create tool failed"},
    {keErrorCode_BadRecord, "Bad record"},
    {keErrorCode_PCPointOutOfImage, "Point outside the image"},
    {keErrorCode_PCRangeMismatch, "Point cloud range mismatch"},
    {keErrorCode_PCZeroResolution, "Zero image resolution"},
    {keErrorCode_PCBadPointType, "Bad point type"},
    {keErrorCode_PCNoMemory, "No memory for the point cloud image"},
    {keErrorCode_PCMarginTooLarge, "Margin too large"},
    {keErrorCode_PCEmptyInput, "Empty point cloud input"},
};

class CQxResourceManager final : public IQxResourceManager {
public:
    // With a usable buffer something readable is written in both cases, so a caller may show the
    // text without looking at the result. With a null buffer or a size of 0 nothing is written;
    // the false returned then says nothing about the code.
    bool GetErrorInfo(int code, char* text, uint32_t size) override {
        if (!text || size == 0) return false;
        const char* t = QxErrorText(code);
        if (t) {
            // The text passes through "%s" so that a percent sign in a table text is never read as
            // a format. A small buffer cuts the text silently: with size 8, "Null buffer" arrives
            // as "Null bu" and the result is still true.
            snprintf(text, size, "%s", t);
            return true;
        }
        // The code is printed signed, so negative codes keep their minus sign. The longest
        // substitute, for -2147483648, has 25 characters; 26 bytes hold it with the terminator.
        snprintf(text, size, "Unknown error %d", code);
        return false;
    }
};
}  // namespace

// Compares row by row from the top, so a code without a row costs one pass over the whole table.
// The caller gets the table's own literal, not a copy.
const char* QxErrorText(int code) {
    for (const auto& e : ksErrorTexts)
        if (e.code == code) return e.text;
    // Null, not a placeholder text, lets GetErrorInfo tell the two cases apart. Other callers must
    // test for it before they print the result.
    return nullptr;
}

// Each call makes a separate manager. False means only that out was null: plain new reports a
// failed allocation by an exception, not through the result.
bool QxCreateResourceManager(IQxResourceManager** out) {
    if (!out) return false;
    *out = new CQxResourceManager();
    return true;
}
