// The sensor's own file system: directories, files copied from the host, a
// directory walk and the file the sensor starts by itself. Every operation is
// one message of the file-system command (19) whose first uint32 is the
// sub-operation.
//
// Paths and names to the sensor are checked before anything is sent: not
// null, not empty, and short enough that the message holds them whole (the
// common message 1024 bytes for all its texts, a transfer name at most 4335
// characters); a longer text is refused with keErrorCode_InvalidParam and a
// log line, never cut. Renaming has its own sub-operation (5).
#pragma once
#include "device/QxDeviceCmdChannel.h"
#include "device/QxHardwareInterfaces.h"

class CQxXilinxFileSystemOpera : public IQxInnerFileSystemOpera {
public:
    // Holds a reference on the channel for its life.
    static bool CreateInstance(IQxDeviceCmdChannel* executer, IQxInnerFileSystemOpera** out);

    static constexpr uint32_t kiMessageSize = 1024;   // the common message, always sent whole
    static constexpr uint32_t kiTransferSize = 4352;  // the largest transfer message
    static constexpr uint32_t kiChunk = 4096;         // file bytes per data message
    static constexpr uint32_t kiAutoRunPath = 256;    // the caller's buffer of GetAutoRunFile

    // Sub-operations.
    enum : uint32_t {
        keSub_MakeDir = 1,
        keSub_DelDir = 2,
        keSub_TransFile = 3,
        keSub_DelFile = 4,
        keSub_Rename = 5,
        keSub_OpenDir = 7,
        keSub_ReadDir = 8,
        keSub_CloseDir = 9,
        keSub_SetAutoRun = 10,
        keSub_GetAutoRun = 11,
    };

    int MakeDir(const char* path) override;
    int DelDir(const char* path) override;
    int TransFile(const char* localPath, const char* sensorName) override;
    int RenameFile(const char* oldPath, const char* newPath) override;
    int DelFile(const char* path) override;
    int OpenDir(const char* path) override;
    int ReadDir(SQxFileDesc& entry) override;
    int CloseDir() override;
    int SetAutoRunFile(const char* path) override;
    // Copies the sensor's path text (up to its terminator) into path (256
    // bytes, terminated); a reply without a terminator within 256 bytes is
    // refused with keErrorCode_ResponseLengthMismatch and path stays as it was.
    int GetAutoRunFile(char* path) override;

    // The common message of a sub-operation with up to two texts; 0, or
    // keErrorCode_NullParam / keErrorCode_InvalidParam when a text is missing,
    // empty or does not fit. Public for the tests and fuzzers.
    static int BuildCommonMessage(uint32_t sub, const char* first, const char* second, uint8_t out[kiMessageSize]);

private:
    CQxXilinxFileSystemOpera() = default;
    int _Common(uint32_t sub, const char* first = nullptr, const char* second = nullptr);
    int _Reply(uint32_t sub, IQxMemBlock** out);

    CQxRef<IQxDeviceCmdChannel> m_pCmdExecuter;
};
