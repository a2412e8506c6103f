// The control board's object tools: workpiece slots (detection type 7), cow
// nipples (8), red dates (9) and asparagus (10). Built like the shape tools
// (QxDetectShapeTools.h): they send requests and settings to the attached
// board and make no results themselves. Made only by the detect factory.
#pragma once
#include "detect/QxDetectShapeTools.h"

class CQxDetectWorkpieceSlot final : public CQxDetectShapeToolOf<IQxDetectWorkPieceSlot, keDetectType_WorkpieceSlot> {
public:
    CQxDetectWorkpieceSlot() : CQxDetectShapeToolOf(kCommandBytes) {}
    // As every board tool, then command 80 (no data; its code is not used).
    int AttachDevice(IQxDevice* device) override;
    // No board: -1; else command 67 (no data).
    int Detect() override;
    // No board, the stored pair unchanged, or min not below max: -1; else the
    // pair is stored and command 76 is sent with the distance text (maximum
    // first, with its terminating NUL).
    int SetDetectDistance(int minDistance, int maxDistance) override;
    // No board: nothing; a direction other than the stored one is stored and
    // sent with command 78 (that byte, wait 0).
    void SetCatchDirect(uint8_t direction) override;
    // Stores the direction without telling the board.
    void UpdateCatchDirect(uint8_t direction) { m_nCatchDirect = direction; }
    uint8_t GetCatchDirect() override { return m_nCatchDirect; }
    // The whole file (binary) with command 82 / 81 when it opens, is not
    // empty and holds at most kMaxFileBytes (else a log line and nothing is
    // sent); no board: nothing.
    void SendWorkpieceStandardFile(const char* path) override { _SendFile(path, keNubraDeviceCmd_SetStandardFile); }
    void SendMachineDataFile(const char* path) override { _SendFile(path, keNubraDeviceCmd_SetMachineData); }

    static constexpr uint32_t kCommandBytes = 1024;
    static constexpr uint32_t kAttachCommand = 80;
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;

private:
    void _SendFile(const char* path, uint32_t code);
    uint8_t m_nCatchDirect = 0;
};

class CQxDetectCowNipple final : public CQxBoardToolOf<IQxDetectCowNipple, keDetectType_CowNipple> {
public:
    CQxDetectCowNipple() : CQxBoardToolOf(kCommandBytes) {}
    // No board: -1; else command 91 (no data).
    int Detect() override;
    // The stored pair unchanged: 0; second below first or no board: -1; else
    // the pair is stored, command 77 with {0, first, second} sent (its code
    // not used) and 0 returned.
    int SetDetectCowNippleParam(int first, int second) override;
    int GetDetectCowNippleParam(int& first, int& second) override {
        first = m_nFirst;
        second = m_nSecond;
        return 0;
    }

    static constexpr uint32_t kCommandBytes = 256;

private:
    int32_t m_nFirst = 0, m_nSecond = 0;
};

// Red dates and asparagus: a target width that is stored only, and Detect.
template <class I, uint32_t kType>
class CQxDetectTargetWidthToolOf final : public CQxBoardToolOf<I, kType> {
public:
    CQxDetectTargetWidthToolOf() : CQxBoardToolOf<I, kType>(0) {}
    // No board: -1; else command 91 (no data).
    int Detect() override {
        if (!this->m_pBoard) return -1;
        return this->Send(keNubraDeviceCmd_DetectObject, false);
    }
    int SetTargetWidth(double width) override {
        m_dTargetWidth = width;
        return 0;
    }
    double TargetWidth() const { return m_dTargetWidth; }

private:
    double m_dTargetWidth = 0.0;
};
using CQxDetectRedDates = CQxDetectTargetWidthToolOf<IQxDetectRedDates, keDetectType_RedDates>;
using CQxDetectAsparagus = CQxDetectTargetWidthToolOf<IQxDetectAsparagus, keDetectType_Asparagus>;
