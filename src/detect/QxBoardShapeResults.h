// The results of the control board's shape and object tools (detection types
// 4 to 10): each decodes one board result block (QxBoardRecords) and keeps
// the board's image when a surface pool is given.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "detect/QxBoardRecords.h"
#include "detect/QxDetectShapeInterfaces.h"

// What every board result keeps besides its data: one image (left surface),
// a 32-bit time stamp and a valid flag.
template <class I>
class CQxBoardResultBase : public I {
public:
    bool GetSurface(IQxSurface** left, IQxSurface**) override {
        if (!left) return false;
        return m_pImage.CopyTo(left);
    }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return 0; }
    virtual void SetSurface(IQxSurface* surface) { m_pImage = QxShare(surface); }
    virtual void SetTimeStamp(uint32_t ts) { m_nTimeStamp = ts; }
    virtual void ValidResult(uint8_t valid) { m_bValid = valid; }
    virtual uint8_t IsValidResult() { return m_bValid; }

protected:
    template <class T>
    static const T* Head(const std::vector<T>& v, int& count) {
        count = int(v.size());
        return v.empty() ? nullptr : v.data();
    }
    // The board's image after the records, when a pool is given (size 0 x 0).
    void UnpackImage(const uint8_t* image, uint64_t length, IQxSurfacePool* pool);
    CQxRef<IQxSurface> m_pImage;
    uint32_t m_nTimeStamp = 0;
    uint8_t m_bValid = 1;
};

// Lines, rectangles and triangles: N point blocks and E values per record.
template <class I, int (*Parse)(const uint8_t*, uint64_t,
                                QxBoardRecords::SQxShapeList<typename I::Result3D, typename I::Result2D>&)>
class CQxDetectShapeResultOf final : public CQxBoardResultBase<I> {
public:
    using R3 = typename I::Result3D;
    using R2 = typename I::Result2D;
    // 0; keErrorCode_InvalidParam (null data, length 0), keErrorCode_ParseFailed.
    int SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool) {
        if (!data || length == 0) return keErrorCode_InvalidParam;
        ClearResource();
        QxBoardRecords::SQxShapeList<R3, R2> list;
        if (int rc = Parse(data, length, list)) return rc;
        m_vec3D = std::move(list.vec3D);
        m_vec2D = std::move(list.vec2D);
        this->UnpackImage(list.pImage, list.nImage, pool);
        return 0;
    }
    const R3* Get3DResult(int& count) override { return this->Head(m_vec3D, count); }
    const R2* Get2DResult(int& count) override { return this->Head(m_vec2D, count); }
    void GetDesc(char* desc) override {
        static constexpr const char* kNames[3] = {"Line", "Rect", "Triangle"};
        std::strcpy(desc, kNames[I::kDetectType - keDetectType_Line]);
    }
    void ClearResource() override {
        this->m_pImage.reset();
        m_vec3D.clear();
        m_vec2D.clear();
    }

private:
    std::vector<R3> m_vec3D;
    std::vector<R2> m_vec2D;
};

using CQxDetectLineResult = CQxDetectShapeResultOf<IQxDetectLineResult, QxBoardRecords::ParseLineBlock>;
using CQxDetectRectResult = CQxDetectShapeResultOf<IQxDetectRectResult, QxBoardRecords::ParseRectBlock>;
using CQxDetectTriangleResult = CQxDetectShapeResultOf<IQxDetectTriangleResult, QxBoardRecords::ParseTriangleBlock>;

class CQxDetectWorkPieceSlotResult final : public CQxBoardResultBase<IQxDetectWorkPieceSlotResult> {
public:
    // 0 or -1 (null data, length 0, records beyond the block).
    int SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool);
    const SQxLv3DLineResult* Get3DLineResult(int& count) override { return Head(m_data.vec3DLines, count); }
    const SQxLv2DLineResult* Get2DLineResult(int& count) override { return Head(m_data.vec2DLines, count); }
    const SQxLv3DPosition* Get3DConnerPointResult(int& count) override { return Head(m_data.vec3DCorners, count); }
    const SQxLv2DPosition* Get2DConnerPointResult(int& count) override { return Head(m_data.vec2DCorners, count); }
    void GetDesc(char* desc) override { std::strcpy(desc, "WorkPiece Slot"); }
    void ClearResource() override {
        m_pImage.reset();
        m_data = {};
    }

private:
    QxBoardRecords::SQxWorkpieceSlot m_data;
};

class CQxDetectCowNippleResult final : public CQxBoardResultBase<IQxDetectCowNippleResult> {
public:
    // 0 or -1 (null data, shorter than 16 bytes, C above T, records beyond the block).
    int SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool);
    const SQxLv3DPosition* Get3DResult(int& count) override { return Head(m_data.vec3D, count); }
    const SQxLv2DPosition* Get2DResult(int& count) override { return Head(m_data.vec2D, count); }
    void GetDesc(char* desc) override { std::strcpy(desc, "Cow Nipple"); }
    void ClearResource() override { m_data = {}; }

private:
    QxBoardRecords::SQxCowNipple m_data;
};

class CQxDetectRedDatesResult final : public CQxBoardResultBase<IQxDetectRedResult> {
public:
    // 0 or -1 (null data, shorter than 104 bytes).
    int SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool);
    double GetRedDatesAcreage() override { return m_data.dAcreage; }
    void GetRedDateSize(double& a, double& b, double& c) override {
        a = m_data.dSize[0];
        b = m_data.dSize[1];
        c = m_data.dSize[2];
    }
    void GetRedDateObjBox(SQxLvROIRect& box) override { box = m_data.sBox; }
    void GetDesc(char* desc) override { std::strcpy(desc, "RedDates"); }
    void ClearResource() override {
        m_pImage.reset();
        m_data = {};
    }

private:
    QxBoardRecords::SQxRedDates m_data;
};

class CQxDetectAsparagusResult final : public CQxBoardResultBase<IQxDetectAsparagusResult> {
public:
    // 0 or -1 (null data, shorter than 104 bytes).
    int SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool);
    void GetObjectPos(int& first, int& second) override {
        first = m_data.nFirst;
        second = m_data.nSecond;
    }
    double GetObjectLength() override { return m_data.dLength; }
    void GetDesc(char* desc) override { std::strcpy(desc, "Asparagus"); }
    void ClearResource() override {
        m_pImage.reset();
        m_data = {};
    }

private:
    QxBoardRecords::SQxAsparagus m_data;
};
