// The control board's line, rectangle and triangle tools (detection types 4,
// 5, 6). Each asks the attached board to find its shape in a distance window
// and sends its settings as board commands (payload values 32-bit signed,
// little-endian; wait 1, time-out -1); the board's answer is the command's
// code. Made only by the detect factory.
#pragma once
#include "detect/QxBoardToolBase.h"

// The distance window and the check-shape count of a shape tool.
template <class I, uint32_t kType>
class CQxDetectShapeToolOf : public CQxBoardToolOf<I, kType> {
public:
    void GetDetectDistance(int& minDistance, int& maxDistance) override {
        minDistance = m_nMin;
        maxDistance = m_nMax;
    }
    void SetCheckShapeCount(int count) override { m_nCheckCount = count; }  // stored only
    int GetCheckShapeCount() override { return m_nCheckCount; }

protected:
    using CQxBoardToolOf<I, kType>::CQxBoardToolOf;
    // A board is attached, min is below max and the pair is not the stored one.
    bool IsNewWindow(int minDistance, int maxDistance) const {
        return this->m_pBoard && minDistance < maxDistance && (minDistance != m_nMin || maxDistance != m_nMax);
    }
    int32_t m_nMin = 0, m_nMax = 0;
    int32_t m_nCheckCount = 0;
};

class CQxDetectLine final : public CQxDetectShapeToolOf<IQxDetectLine, keDetectType_Line> {
public:
    CQxDetectLine() : CQxDetectShapeToolOf(kCommandBytes) {}
    // No board: -1; else command 62 with {1}.
    int Detect() override;
    // No board or min not below max: -1; the stored pair unchanged: 0
    // (nothing sent); else the pair is stored, command 19 (no data) and then
    // 70 with {1, 0, min, max} are sent: the first failing code, or 0.
    int SetDetectDistance(int minDistance, int maxDistance) override;

    static constexpr uint32_t kCommandBytes = 1024;
};

// A shape tool that sends a list of what to look for with its request:
// command kDetectCode with {kLead, 1, count} and the entries of T.
template <class I, uint32_t kType, class T, int32_t kLead, uint32_t kDetectCode>
class CQxDetectListShapeToolOf : public CQxDetectShapeToolOf<I, kType> {
public:
    static constexpr uint32_t kCommandBytes = 1024;
    static constexpr uint32_t kMaxEntries = (kCommandBytes - 12) / sizeof(T);
    // No board: -1; else the request with the stored list.
    int Detect() override {
        if (!this->m_pBoard) return -1;
        this->Values(kLead, 1, int32_t(m_vecList.size())).Put(m_vecList.data(), m_vecList.size() * sizeof(T));
        return this->Send(kDetectCode, true);
    }

protected:
    CQxDetectListShapeToolOf() : CQxDetectShapeToolOf<I, kType>(kCommandBytes) {}
    // No board: -1; more entries than kMaxEntries: keErrorCode_InvalidParam
    // with a log line, the stored list unchanged; else stored, 0.
    int StoreList(const std::vector<T>& list) {
        if (!this->m_pBoard) return -1;
        if (list.size() > kMaxEntries) {
            QxLogUtils::PrintLog(1, "Detect type %u: %llu entries, at most %u fit a board command", kType,
                                 static_cast<unsigned long long>(list.size()), kMaxEntries);
            return keErrorCode_InvalidParam;
        }
        m_vecList = list;
        return 0;
    }
    // Stores the window and sends {kLead, 0, min, max} with the code.
    int SendWindow(uint32_t code, int minDistance, int maxDistance) {
        this->m_nMin = minDistance;
        this->m_nMax = maxDistance;
        this->Values(kLead, 0, minDistance, maxDistance);
        return this->Send(code, true);
    }
    std::vector<T> m_vecList;
};

// Rectangles of the sizes given (at most 63).
class CQxDetectRect final
    : public CQxDetectListShapeToolOf<IQxDetectRect, keDetectType_Rect, SQxLvSizeD, 4, keNubraDeviceCmd_DetectRect> {
public:
    // No board, the stored pair unchanged, or min not below max: -1; else the
    // pair is stored and command 71 with {4, 0, min, max} is sent.
    int SetDetectDistance(int minDistance, int maxDistance) override;
    int SetDetectRectParam(const std::vector<SQxLvSizeD>& sizes) override { return StoreList(sizes); }
    void GetDetectRectParam(std::vector<SQxLvSizeD>& sizes) override { sizes = m_vecList; }
};

// Triangles of the sides given (at most 42).
class CQxDetectTriangle final : public CQxDetectListShapeToolOf<IQxDetectTriangle, keDetectType_Triangle,
                                                                SQxLvTriangleInfo, 3, keNubraDeviceCmd_DetectTriangle> {
public:
    // No board: -1; else the pair is stored (whatever its order) and command
    // 84 with {3, 0, min, max} is sent.
    int SetDetectDistance(int minDistance, int maxDistance) override;
    int SetDetectTriangleParam(const std::vector<SQxLvTriangleInfo>& triangles) override {
        return StoreList(triangles);
    }
    void GetDetectTriangleParam(std::vector<SQxLvTriangleInfo>& triangles) override { triangles = m_vecList; }
};
