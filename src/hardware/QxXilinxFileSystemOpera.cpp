/*
 * Builds the messages of the sensor's file-system command and sends them. Operations on paths go
 * through _Common, which lets BuildCommonMessage lay out up to two texts in a message of fixed
 * size; ReadDir and GetAutoRunFile send a 4-byte request and copy the reply. TransFile streams a
 * host file as a start message, data messages and an end message. A directory walk runs from
 * OpenDir over repeated ReadDir calls to CloseDir, and this object keeps no position for it.
 */
#include "hardware/QxXilinxFileSystemOpera.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "QxLvDetect.h"
#include "device/QxRegisterFamily.h"
#include "kernel/QxFile.h"
#include "kernel/QxLogUtils.h"

namespace {
// Writes the lowest byte first on any host and at any alignment: 4096 becomes 00 10 00 00.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// The length of a text with its terminator, 0 when longer than limit characters.
uint64_t TextSize(const char* text, size_t limit) {
    // Looks at no more than limit + 1 characters, enough to tell a text that fits from one that
    // does not. An empty text gives 1, so 0 stands only for too long.
    const size_t n = strnlen(text, limit + 1);
    return n > limit ? 0 : uint64_t(n) + 1;
}
int Refuse(const char* what) {
    QxLogUtils::PrintLog(1, "Sensor file system: %s", what);
    return keErrorCode_InvalidParam;
}
}  // namespace

// Share takes the reference that keeps the channel alive as long as this object.
bool CQxXilinxFileSystemOpera::CreateInstance(IQxDeviceCmdChannel* executer, IQxInnerFileSystemOpera** out) {
    return QxHandOut(new CQxXilinxFileSystemOpera(), out, [executer](CQxXilinxFileSystemOpera* obj) {
        obj->m_pCmdExecuter = CQxRef<IQxDeviceCmdChannel>::Share(executer);
        return executer != nullptr;
    });
}

// Each text follows the sub-operation as a uint32 size, terminator included, and its bytes. For
// "/a" the size 3 is at offset 4, the text at 8 to 10, and a second text would start at 11, which
// is why numbers are written bytewise.
int CQxXilinxFileSystemOpera::BuildCommonMessage(uint32_t sub, const char* first, const char* second,
                                                 uint8_t out[kiMessageSize]) {
    // The message is sent whole, so without this the unused tail would carry leftover stack bytes
    // to the sensor.
    memset(out, 0, kiMessageSize);
    PutU32(out, sub);
    uint64_t at = 4;
    for (const char* text : {first, second}) {
        // A null text ends the list, which is how CloseDir sends none and most operations send
        // one.
        if (!text) break;
        if (!*text) return Refuse("empty path refused");
        const uint64_t n = TextSize(text, kiMessageSize);
        // A single text can have 1015 characters: 4 + 4 + 1016 bytes with the terminator make
        // 1024. After a refusal the buffer may be partly filled and must not be sent.
        if (n == 0 || at + 4 + n > kiMessageSize) return Refuse("path too long for the message, refused");
        PutU32(out + at, uint32_t(n));
        memcpy(out + at + 4, text, size_t(n));
        at += 4 + n;
    }
    return 0;
}

int CQxXilinxFileSystemOpera::_Common(uint32_t sub, const char* first, const char* second) {
    uint8_t msg[kiMessageSize];
    if (int rc = BuildCommonMessage(sub, first, second, msg)) return rc;
    return m_pCmdExecuter->SetCustomMsg(keXilinxCommand_FileSystem, msg, kiMessageSize);
}

int CQxXilinxFileSystemOpera::MakeDir(const char* path) {
    return path ? _Common(keSub_MakeDir, path) : int(keErrorCode_NullParam);
}
int CQxXilinxFileSystemOpera::DelDir(const char* path) {
    return path ? _Common(keSub_DelDir, path) : int(keErrorCode_NullParam);
}
int CQxXilinxFileSystemOpera::DelFile(const char* path) {
    return path ? _Common(keSub_DelFile, path) : int(keErrorCode_NullParam);
}
int CQxXilinxFileSystemOpera::RenameFile(const char* oldPath, const char* newPath) {
    return oldPath && newPath ? _Common(keSub_Rename, oldPath, newPath) : int(keErrorCode_NullParam);
}
int CQxXilinxFileSystemOpera::OpenDir(const char* path) {
    return path ? _Common(keSub_OpenDir, path) : int(keErrorCode_NullParam);
}
int CQxXilinxFileSystemOpera::CloseDir() { return _Common(keSub_CloseDir); }
int CQxXilinxFileSystemOpera::SetAutoRunFile(const char* path) {
    return path ? _Common(keSub_SetAutoRun, path) : int(keErrorCode_NullParam);
}

int CQxXilinxFileSystemOpera::ReadDir(SQxFileDesc& entry) {
    const uint8_t request[4] = {keSub_ReadDir, 0, 0, 0};
    return QxReg::WithReply(*m_pCmdExecuter, keXilinxCommand_FileSystem, request, 4,
                            [&](const uint8_t* data, uint32_t size) {
                                // Only a reply of exactly the entry's size is copied; for any
                                // other length entry stays as it was.
                                if (size != sizeof entry.data) {
                                    QxLogUtils::PrintLog(2, "Sensor file system: directory entry of %u bytes", size);
                                    return int(keErrorCode_BadDirEntry);
                                }
                                memcpy(entry.data, data, sizeof entry.data);
                                return 0;
                            });
}

int CQxXilinxFileSystemOpera::GetAutoRunFile(char* path) {
    if (!path) return keErrorCode_NullParam;
    const uint8_t request[4] = {keSub_GetAutoRun, 0, 0, 0};
    return QxReg::WithReply(
        *m_pCmdExecuter, keXilinxCommand_FileSystem, request, 4, [&](const uint8_t* data, uint32_t size) {
            // An empty reply counts as success but leaves path unwritten, so the caller should set
            // it to an empty text beforehand.
            if (size == 0) return 0;
            // The search is bounded by the reply and by the caller's buffer. A short reply without
            // a terminator is accepted and ended below; reaching 256 means there is no room left
            // for the zero.
            const size_t n = strnlen(reinterpret_cast<const char*>(data), std::min<size_t>(size, kiAutoRunPath));
            if (n >= kiAutoRunPath) {
                QxLogUtils::PrintLog(2, "Sensor file system: start file path too long, refused");
                return int(keErrorCode_ResponseLengthMismatch);
            }
            memcpy(path, data, n);
            path[n] = 0;
            return 0;
        });
}

// All checks on the name and the local file come before the first message, so a refused transfer
// never starts on the sensor.
int CQxXilinxFileSystemOpera::TransFile(const char* localPath, const char* sensorName) {
    if (!localPath || !sensorName) return keErrorCode_NullParam;
    if (!*sensorName) return Refuse("empty file name refused");
    // 16 header bytes, 4335 characters and the terminator fill the 4352-byte buffer exactly.
    const uint64_t nameSize = TextSize(sensorName, kiTransferSize - 16 - 1);
    if (nameSize == 0) return Refuse("file name too long for the message, refused");
    int code = 0;
    auto file = QxFileUtils::OpenRead(localPath, &code);
    // Any open error other than keErrorCode_FileOpenFailed is reported as keErrorCode_BadRecord,
    // the code an empty file gets too.
    if (!file) return code == keErrorCode_FileOpenFailed ? code : int(keErrorCode_BadRecord);
    const int64_t size = file->GetSize();
    if (size <= 0) return keErrorCode_BadRecord;
    if (size > INT32_MAX) {
        QxLogUtils::PrintLog(1, "Sensor file system: %s is larger than 2 GiB, refused", localPath);
        return keErrorCode_OutOfRange;
    }
    // One buffer serves all three steps. The sub-operation in its first word stays, the second
    // word is the step, and file data later overwrites the name from offset 12 on.
    std::vector<uint8_t> msg(kiTransferSize);
    PutU32(msg.data(), keSub_TransFile);
    PutU32(msg.data() + 4, 1);
    PutU32(msg.data() + 8, uint32_t(size));
    PutU32(msg.data() + 12, uint32_t(nameSize));
    memcpy(msg.data() + 16, sensorName, size_t(nameSize));
    int rc = m_pCmdExecuter->SetCustomMsg(keXilinxCommand_FileSystem, msg.data(), uint32_t(16 + nameSize));
    // A file of 10000 bytes goes out as 4096, 4096 and 1808, and the first error ends the loop.
    for (int64_t left = size; rc == 0 && left > 0;) {
        const uint32_t n = uint32_t(std::min<int64_t>(left, kiChunk));
        uint32_t got = 0;
        rc = file->Read(msg.data() + 12, n, &got);
        // A short read means the file no longer has the size announced in the start message, so
        // the transfer stops.
        if (rc == 0 && got != n) rc = keErrorCode_FileReadFailed;
        if (rc) break;
        PutU32(msg.data() + 4, 2);
        PutU32(msg.data() + 8, n);
        rc = m_pCmdExecuter->SetCustomMsg(keXilinxCommand_FileSystem, msg.data(), 12 + n);
        left -= n;
    }
    // The end message of 8 bytes is sent only after every data message has succeeded.
    if (rc == 0) {
        PutU32(msg.data() + 4, 3);
        rc = m_pCmdExecuter->SetCustomMsg(keXilinxCommand_FileSystem, msg.data(), 8);
    }
    return rc;
}
