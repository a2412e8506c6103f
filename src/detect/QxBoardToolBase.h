// What the control board's shape and object tools (detection types 4 to 10)
// share: the attached board, the answers of the operations they do not
// offer, and the command buffer of their requests. The tools only send
// requests and parameters to the board; the board's answers are decoded by
// the results of the detect factory. A tool is used from one thread at a time.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "QxLvDetect.h"
#include "QxLv/plugin/QxLvPluginInterface.h"
#include "detect/QxDetectShapeInterfaces.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMemFile.h"

// The payload of one board command: little-endian values written into a
// buffer of fixed capacity, cleared before every request.
class CQxBoardCommandBuffer {
public:
    explicit CQxBoardCommandBuffer(uint32_t capacity) : m_nCapacity(capacity) { m_file.Open(capacity); }
    void Clear() {
        m_file.Clear();
        m_bFits = true;
    }
    // Appends the bytes when they fit the capacity; else marks the buffer.
    void Put(const void* data, uint64_t size) {
        if (size == 0) return;
        if (!m_bFits || size > m_nCapacity - m_file.GetLength() || !m_file.Write(data, uint32_t(size))) m_bFits = false;
    }
    CQxBoardCommandBuffer& operator<<(int32_t v) {
        Put(&v, sizeof v);
        return *this;
    }
    bool Fits() const { return m_bFits; }
    const void* Data() const { return m_file.GetLength() ? m_file.GetBuffer() : nullptr; }
    uint32_t Length() const { return uint32_t(m_file.GetLength()); }
    uint32_t Capacity() const { return m_nCapacity; }

private:
    uint32_t m_nCapacity;
    CQxMemFile m_file;
    bool m_bFits = true;
};

// The attachment of a board tool to its board.
class IQxBoardToolAttach {
public:
    // Keeps the board with a reference: 0; -1 when a board is attached
    // already or the device is no control board.
    virtual int AttachDevice(IQxDevice* device) = 0;
    virtual void DetachDevice() = 0;

protected:
    ~IQxBoardToolAttach() = default;
};

// The common part of every board tool of interface I and detection type kType.
template <class I, uint32_t kType>
class CQxBoardToolOf : public I, public IQxBoardToolAttach {
public:
    uint32_t GetDetectType() override { return kType; }
    void GetResolution(SQxVideoResolution&) override {}  // the caller's record stays as it is
    int EnableAutoDetect(bool) override { return keErrorCode_NotSupported; }
    bool IsAutoDetecting() override { return false; }
    int GetDetectResult(IQxDetectResult**) override { return -1; }
    void RegisterResultSink(IQxEyeDeviceSink*) override {}
    void UnRegisterResultSink() override {}
    int QueryAlgo(IQxEyeAlgo**) override { return keErrorCode_NoAlgo; }

    int AttachDevice(IQxDevice* device) override {
        auto* board = dynamic_cast<IQxNubraDevice*>(device);
        if (m_pBoard || !board) return -1;
        m_pBoard = QxShare(board);
        return 0;
    }
    void DetachDevice() override { m_pBoard.reset(); }

protected:
    explicit CQxBoardToolOf(uint32_t capacity) : m_cmd(capacity) {}
    ~CQxBoardToolOf() override { m_pBoard.reset(); }

    // Sends the command buffer (or no data) to the board with time-out -1;
    // the board's code, or keErrorCode_InvalidParam (with a log line) when
    // the payload did not fit the buffer. The board must be attached.
    int Send(uint32_t code, bool withData, int wait = 1) {
        if (withData && !m_cmd.Fits()) {
            QxLogUtils::PrintLog(1, "Board command %u does not fit %u bytes", code, m_cmd.Capacity());
            return keErrorCode_InvalidParam;
        }
        return m_pBoard->SendCommand(code, withData ? m_cmd.Data() : nullptr, withData ? m_cmd.Length() : 0, wait, -1);
    }
    // Clears the buffer and writes the values.
    template <class... V>
    CQxBoardCommandBuffer& Values(V... v) {
        m_cmd.Clear();
        (m_cmd << ... << int32_t(v));
        return m_cmd;
    }

    CQxRef<IQxNubraDevice> m_pBoard;
    CQxBoardCommandBuffer m_cmd;
};
