/*
 * Turns requests and settings for workpiece slots and cow nipples into board commands. Small
 * payloads are assembled in the shared m_cmd buffer, which must be cleared before each refill,
 * while files go straight to the board from a local buffer. Stored settings double as a filter, so
 * repeating a value sends nothing.
 */
#include "detect/QxDetectObjectTools.h"

#include <cstdio>

#include "kernel/QxFile.h"

namespace {
// The board's distance text of the workpiece search: maximum, then minimum.
constexpr const char* kWorkpieceDistanceText =
    "{\"configList\":[{\"id\":\"0\",\"itemList\":[{\"id\":\"0\",\"isOpen\":1,\"itemList\":[{\"id\":\"0300\","
    "\"name\":\"Max Distance\",\"value\":\"%d\"},{\"id\":\"1\",\"name\":\"Min Distance\",\"value\":\"%d\"}],"
    "\"name\":\"Detect Distance\",\"value\":\"0\"}],\"name\":\"Detect Distance\",\"value\":\"0\"}]}";
}  // namespace

int CQxDetectWorkpieceSlot::AttachDevice(IQxDevice* device) {
    // A nonzero code from the base attach ends here, before any command goes out.
    if (const int rc = CQxDetectShapeToolOf::AttachDevice(device)) return rc;
    Send(kAttachCommand, false);
    return 0;
}

int CQxDetectWorkpieceSlot::Detect() {
    if (!m_pBoard) return -1;
    return Send(keNubraDeviceCmd_DetectWorkpieceSlot, false);
}

int CQxDetectWorkpieceSlot::SetDetectDistance(int minDistance, int maxDistance) {
    if (!IsNewWindow(minDistance, maxDistance)) return -1;
    m_nMin = minDistance;
    m_nMax = maxDistance;
    char text[512];
    // The arguments follow the text's order, maximum first. Even with two 11-character numbers the
    // text stays below 512 bytes, so n is its full length.
    const int n = snprintf(text, sizeof text, kWorkpieceDistanceText, maxDistance, minDistance);
    m_cmd.Clear();
    m_cmd.Put(text, uint64_t(n) + 1);  // with its NUL
    return Send(keNubraDeviceCmd_SetWorkpieceDistance, true);
}

void CQxDetectWorkpieceSlot::SetCatchDirect(uint8_t direction) {
    // The stored direction starts at 0, so a first call with 0 sends nothing.
    if (!m_pBoard || direction == m_nCatchDirect) return;
    m_nCatchDirect = direction;
    m_cmd.Clear();
    m_cmd.Put(&direction, 1);
    Send(keNubraDeviceCmd_SetCatchDirection, true, 0);
}

void CQxDetectWorkpieceSlot::_SendFile(const char* path, uint32_t code) {
    if (!m_pBoard || !path) return;
    int rc = 0;
    std::unique_ptr<IQxFile> file = QxFileUtils::OpenRead(path, &rc);
    if (!file) {
        QxLogUtils::PrintLog(1, "Open file for board command %u failed: %d", code, rc);
        return;
    }
    const int64_t size = file->GetSize();
    // Also stops a negative size, which the unsigned cast below would turn into a huge one.
    if (size <= 0) return;  // an empty file sends nothing
    if (uint64_t(size) > kMaxFileBytes) {
        QxLogUtils::PrintLog(1, "File for board command %u too large: %lld bytes", code, static_cast<long long>(size));
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The file is read completely before sending, so a failed read never leaves the board with
    // part of it.
    if ((rc = QxFileUtils::ReadAt(*file, 0, bytes.data(), uint32_t(size))) != 0) {
        QxLogUtils::PrintLog(1, "Read file for board command %u failed: %d", code, rc);
        return;
    }
    m_pBoard->SendCommand(code, bytes.data(), uint32_t(size), 1, -1);
}

int CQxDetectCowNipple::Detect() {
    if (!m_pBoard) return -1;
    return Send(keNubraDeviceCmd_DetectObject, false);
}

int CQxDetectCowNipple::SetDetectCowNippleParam(int first, int second) {
    // Tested before the board, so an unchanged pair, initially 0 and 0, succeeds even with none
    // attached.
    if (first == m_nFirst && second == m_nSecond) return 0;
    // Equal values pass: 5 and 5 is accepted, 5 and 4 is not.
    if (second < first || !m_pBoard) return -1;
    m_nFirst = first;
    m_nSecond = second;
    Values(0, first, second);
    Send(keNubraDeviceCmd_SetCowNippleParam, true);  // the board's code is not used
    return 0;
}
