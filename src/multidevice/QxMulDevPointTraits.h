// Binds the public point records to the fusion templates: the left-image row
// of an image record, and one pipeline instance per output layout.
#pragma once
#include "QxLv/QxLvPoints.h"
#include "multidevice/QxMulDevFusionPipeline.h"

inline const int32_t& QxMulDevRow(const SQxLv2DPosition& p) { return p.left.y; }
inline const int32_t& QxMulDevRow(const SQxLv2DLRPoint& p) { return p.left.y; }

using CQxMulDevPipelinePosition = CQxMulDevFusionPipeline<SQxLv3DPosition, SQxLv2DPosition, double>;
template <class T, class F>
using CQxMulDevPipelinePoint = CQxMulDevFusionPipeline<T, SQxLv2DLRPoint, F>;

// Driver names in the log texts.
constexpr const char* kQxMulDevNamePosition = "_ParseDataTo3DPosition";
constexpr const char* kQxMulDevNamePoint = "_ParseDataTo3DPoint";

// Bytes of one 3D and one 2D record per layout 0..6; 0 outside.
inline uint32_t QxMulDev3DRecordSize(int32_t type) {
    static const uint32_t k[7] = {32, 12, 16, 16, 16, 32, 32};
    return type >= 0 && type < 7 ? k[type] : 0;
}
inline uint32_t QxMulDev2DRecordSize(int32_t type) { return type == 0 ? 20u : (type > 0 && type < 7 ? 16u : 0u); }
