// Program uploads and program management of the sensor: every operation is a
// message of the program command (202) whose payload starts with a uint32
// sub-operation; the user number and the boot loader version are registers.
//
// An upload classifies the file first (image package, update package or
// plain file, QxUpdatePackageSuite.h) and checks a package completely before
// the first message: a damaged package (keErrorCode_BadRecord) or one whose
// data does not match its MD5 text (keErrorCode_MD5Mismatch) sends nothing.
// A failed message ends the upload at once with its code and no end message,
// so the sensor never installs a part and keeps its current program.
#include <cstring>
#include <vector>

#include "device/QxProgressNotify.h"
#include "device/QxRegisterFamily.h"
#include "device/QxUpdatePackageSuite.h"
#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxFile.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxVerifyUtils.h"

namespace {
// These values go out as the first payload word of each message, so they are part of the protocol
// and must not be renumbered. Their order is not the order of use: an upload sends 8, 3, 0, then 1
// for each chunk, then 2.
enum : uint32_t {
    kSubFileInfo = 0,
    kSubData = 1,
    kSubEnd = 2,
    kSubBegin = 3,
    kSubNewPgmFlag = 4,
    kSubSetCurPgm = 5,
    kSubGetCurPgm = 6,
    kSubPgmList = 7,
    kSubPrelude = 8,
    kSubDeletePgm = 9,
    kSubEraseEMMC = 10,
};
// Bytes per record in a program list reply. QueryPgmList copies this many bytes for each
// SQxSystemProjectInfo element it has sized the list for, so the struct must not be smaller than
// this.
constexpr uint32_t kiProgramRecord = 64;

void PutU32(uint8_t* p, uint32_t v) {
    // Writes the low byte first whatever the host's byte order: 0x8000 becomes 00 80 00 00.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// A caller's text as a 32-byte field: at most 31 characters, zero filled.
void PutText(uint8_t* field, const char* text) {
    memset(field, 0, 32);
    // Stopping at 31 leaves the last byte zero, so the field stays terminated; a null text gives
    // an all-zero field.
    if (text) memcpy(field, text, strnlen(text, 31));
}

// What goes to the sensor for one file.
struct SQxUploadPlan {
    // The defaults already describe a plain file: kind word 0, no update flag, a zero mask and a
    // start at byte 0. PlanUpload therefore fills in just the two texts and the size for that
    // case.
    uint32_t nKindWord = 0;
    uint8_t bUpdate = 0;
    uint8_t mask[8] = {};
    uint8_t project[32] = {};
    uint8_t version[32] = {};
    char md5[33] = {};  // the package's text for an update package
    uint64_t nStart = 0;
    uint64_t nSize = 0;
};

// Classifies and checks the file; 0 or the refusal's code.
int PlanUpload(IQxFile& file, const char* project, const char* version, SQxUploadPlan& plan) {
    QxPackage::SQxLayout layout;
    if (int rc = QxPackage::ReadLayout(file, layout)) return rc;
    const int64_t fileSize = file.GetSize();
    // Size and chunk offsets travel as uint32 words, so a file beyond UINT32_MAX bytes could not
    // be described to the sensor. A negative size is refused by the same test.
    if (fileSize < 0 || uint64_t(fileSize) > UINT32_MAX) {
        QxLogUtils::PrintLog(1, "Upload refused: the file is larger than 4 GiB");
        return keErrorCode_OutOfRange;
    }
    if (layout.eKind == QxPackage::keKind_None) {
        PutText(plan.project, project);
        PutText(plan.version, version);
        plan.nSize = uint64_t(fileSize);
        return 0;
    }
    char digest[33];
    // The digest is checked before the plan takes anything from the package, so a refused package
    // leaves the plan at its defaults.
    if (!QxPackage::DigestData(file, layout, digest)) return keErrorCode_FileReadIncomplete;
    if (!QxVerifyUtils::IsSameMD5(digest, layout.sInfo.szMD5)) {
        QxLogUtils::PrintLog(1, "Upload refused: the package data does not match its MD5 text");
        return keErrorCode_MD5Mismatch;
    }
    memcpy(plan.project, layout.sInfo.szProject, 32);
    memcpy(plan.version, layout.sInfo.szVersion, 32);
    if (layout.eKind == QxPackage::keKind_Image) {
        plan.nKindWord = 1;
        plan.nSize = uint64_t(fileSize);  // sent whole from its first byte
    } else {
        plan.nKindWord = layout.sInfo.nType;
        plan.bUpdate = 1;
        memcpy(plan.mask, layout.mask, 8);
        memcpy(plan.md5, layout.sInfo.szMD5, 32);
        plan.nStart = layout.nDataPos;  // only the payload, still masked
        plan.nSize = layout.nDataSize;
    }
    return 0;
}
}  // namespace

// Builds the payload as the sub-operation word followed by length bytes of data. With length 0 the
// data pointer is not touched and the message is just the 4-byte word.
int CQxXilinxLumoDevice::_ProgramMsg(uint32_t sub, const void* data, uint32_t length) {
    return _Checked([&] {
        std::vector<uint8_t> msg(4 + size_t(length));
        PutU32(msg.data(), sub);
        if (length) memcpy(msg.data() + 4, data, length);
        return m_pCmdExecuter->SetCustomMsg(keXilinxCommand_Program, msg.data(), uint32_t(msg.size()));
    });
}

int CQxXilinxLumoDevice::UpdateFile(EQxXilinxUpdateType kind, const char* project, const char* version,
                                    const char* path, IQxProgressNotify* notify) {
    // Despite its name the call yields a result code: 0 lets the upload go on, anything else is
    // returned to the caller.
    if (int rc = QxFilesUtils::IsFileExist(path)) return rc;
    auto file = QxFileUtils::OpenRead(path);
    if (!file) return keErrorCode_NameNotFound;
    // The file object stays owned here and lives until the other overload returns; that one just
    // borrows the pointer.
    return UpdateFile(kind, project, version, file.get(), notify);
}

int CQxXilinxLumoDevice::UpdateFile(EQxXilinxUpdateType kind, const char* project, const char* version, IQxFile* file,
                                    IQxProgressNotify* notify) {
    if (!file) return keErrorCode_NullParam;
    if (int rc = _IsValidDevice()) return rc;
    // Kind 1 is sent in pieces of 512 bytes, every other kind in pieces of 32768.
    const uint32_t chunk = kind == 1 ? 512u : 0x8000u;
    // One buffer serves all chunks; the 64 spare bytes leave room for the 12-byte header in front
    // of the data.
    std::vector<uint8_t> msg(size_t(chunk) + 64);
    float progress = 0;
    if (notify) notify->OnProgress(0, 100);
    SQxUploadPlan plan;
    if (int rc = PlanUpload(*file, project, version, plan)) return rc;

    uint8_t prelude[12];
    PutU32(prelude, plan.bUpdate);
    memcpy(prelude + 4, plan.mask, 8);
    _ProgramMsg(kSubPrelude, prelude, sizeof prelude);  // its result is not examined
    uint8_t begin[4];
    PutU32(begin, uint32_t(kind));
    if (int rc = _ProgramMsg(kSubBegin, begin, sizeof begin)) return rc;
    // 72 bytes: size word, kind word, then the two 32-byte text fields at offsets 8 and 40.
    uint8_t info[72];
    PutU32(info, uint32_t(plan.nSize));
    PutU32(info + 4, plan.nKindWord);
    memcpy(info + 8, plan.project, 32);
    memcpy(info + 40, plan.version, 32);
    if (int rc = _ProgramMsg(kSubFileInfo, info, sizeof info)) return rc;

    if (int rc = file->Seek(int64_t(plan.nStart))) return rc;
    QxVerifyUtils::SQxMD5Context* md5 = QxVerifyUtils::BeginCalcMD5(plan.nSize);
    // Rounds up so that a partial last chunk counts. 70000 bytes in 32768-byte chunks give 3, the
    // last one holding 4464 bytes. An empty file gives 0 chunks: the loop is skipped, and the step
    // is set to 0 to avoid dividing by zero.
    const uint64_t chunks = (plan.nSize + chunk - 1) / chunk;
    const float step = chunks ? 100.0f / float(chunks) : 0.0f;
    int rc = 0;
    for (uint64_t i = 0, offset = 0; i < chunks; ++i) {
        const uint32_t n = uint32_t(std::min<uint64_t>(chunk, plan.nSize - offset));
        uint32_t got = 0;
        rc = file->Read(msg.data() + 12, n, &got);
        // A read that succeeds but delivers fewer bytes counts as a failure, otherwise stale
        // buffer content would be sent as file data.
        if (rc == 0 && got != n) rc = keErrorCode_FileReadIncomplete;
        if (rc) break;
        QxVerifyUtils::CalcMD5(md5, msg.data() + 12, n);
        // The header is sub-operation, offset and length, written in place before the data already
        // read at byte 12. The offset counts from the start of the sent data, not of the file, so
        // it begins at 0 for an update package too.
        PutU32(msg.data(), kSubData);
        PutU32(msg.data() + 4, uint32_t(offset));
        PutU32(msg.data() + 8, n);
        rc = _Checked([&] { return m_pCmdExecuter->SetCustomMsg(keXilinxCommand_Program, msg.data(), 12 + n); });
        if (rc) break;
        offset += n;
        progress += step;
        if (notify) notify->OnProgress(progress, 100);
    }
    char digest[33] = {};
    // Runs before rc is looked at, so the MD5 context is ended after a broken-off loop as well.
    QxVerifyUtils::EndCalcMD5(md5, digest);
    if (rc) {
        QxLogUtils::PrintLog(1, "Program upload stopped (%d): the sensor keeps its current program", rc);
        return rc;
    }
    uint8_t end[32];
    // The running digest covers the bytes as sent, which are still masked for an update package,
    // so there the package's own MD5 text is sent instead. The field takes the 32 digits without a
    // terminator.
    memcpy(end, plan.bUpdate ? plan.md5 : digest, 32);
    rc = _ProgramMsg(kSubEnd, end, sizeof end);
    if (notify) notify->OnProgress(progress, 100);
    return rc;
}

int CQxXilinxLumoDevice::EraseEMMC(uint32_t a, uint32_t b) {
    uint8_t p[8];
    PutU32(p, a);
    PutU32(p + 4, b);
    return _ProgramMsg(kSubEraseEMMC, p, sizeof p);
}

int CQxXilinxLumoDevice::SetNewPgmFlag(uint8_t on) {
    uint8_t p[4];
    PutU32(p, on);
    return _ProgramMsg(kSubNewPgmFlag, p, sizeof p);
}

int CQxXilinxLumoDevice::SetCurPgm(int index) {
    uint8_t p[4];
    PutU32(p, uint32_t(index));
    return _ProgramMsg(kSubSetCurPgm, p, sizeof p);
}

int CQxXilinxLumoDevice::DeleteSysPgm(int index) {
    uint8_t p[4];
    PutU32(p, uint32_t(index));
    return _ProgramMsg(kSubDeletePgm, p, sizeof p);
}

int CQxXilinxLumoDevice::GetCurPgm() {
    int32_t index = -1;
    // The sub-operation is below 256, so one byte followed by three zeros equals its
    // low-byte-first uint32.
    const uint8_t request[4] = {kSubGetCurPgm, 0, 0, 0};
    const int rc = _Checked(
        [&] { return QxReg::GetReply(*m_pCmdExecuter, keXilinxCommand_Program, request, 4, &index, sizeof index); });
    return rc == 0 ? index : -1;
}

SQxSystemProjectInfo* CQxXilinxLumoDevice::QueryPgmList(int& count) {
    // The lock covers refilling m_PgmList. The returned pointer refers to that list's storage, so
    // it holds only until the next call clears it.
    std::lock_guard<std::mutex> g(m_PgmListLock);
    m_PgmList.clear();
    count = 0;
    const uint8_t request[4] = {kSubPgmList, 0, 0, 0};
    _Checked([&] {
        return QxReg::WithReply(*m_pCmdExecuter, keXilinxCommand_Program, request, 4,
                                [&](const uint8_t* data, uint32_t size) {
                                    if (size < 4) return int(keErrorCode_ResponseLengthMismatch);
                                    uint32_t n = 0;
                                    memcpy(&n, data, 4);
                                    // Whole records that really arrived: a 200-byte reply holds
                                    // (200 - 4) / 64 = 3. If it announces 5, the count is cut to 3
                                    // so the copy stays inside the reply.
                                    const uint64_t held = (uint64_t(size) - 4) / kiProgramRecord;
                                    if (n > held) {
                                        QxLogUtils::PrintLog(2, "Program list: %u records announced, %llu sent", n,
                                                             static_cast<unsigned long long>(held));
                                        n = uint32_t(held);
                                    }
                                    m_PgmList.resize(n);
                                    if (n) memcpy(m_PgmList.data(), data + 4, size_t(n) * kiProgramRecord);
                                    return 0;
                                });
    });
    count = int(m_PgmList.size());
    // An empty list and a failed query look the same to the caller: null with count 0.
    return m_PgmList.empty() ? nullptr : m_PgmList.data();
}

uint32_t CQxXilinxLumoDevice::QueryFSBLVersion() {
    uint32_t v = 0;
    const int rc = _Checked([&] { return QxReg::GetInto(*m_pCmdExecuter, QxDevReg::kFSBLVersion, v); });
    // A failed read is reported as 0xFFFFFFFF.
    return rc == 0 ? v : uint32_t(-1);
}

int CQxXilinxLumoDevice::WriteUserNumber(const char* number) {
    if (!number) return keErrorCode_NullParam;
    char field[16] = {};
    // Shorter numbers are zero filled; one of 16 characters or more fills the field completely,
    // with no terminating zero.
    memcpy(field, number, strnlen(number, sizeof field));
    return _Checked([&] { return QxReg::SetBytes(*m_pCmdExecuter, QxDevReg::kUserNumber, field); });
}

int CQxXilinxLumoDevice::ReadUserNumber(char* number) {
    if (!number) return keErrorCode_NullParam;
    return _Checked([&] { return QxReg::GetBytes(*m_pCmdExecuter, QxDevReg::kUserNumber, number); });
}
