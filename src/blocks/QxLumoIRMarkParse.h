// Decoding of the infrared marks a sensor sends: the marks of a mark frame
// (sorted in mark order) and the records of a trace result (as sent).
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"

static_assert(sizeof(SQxCircleMarkPosInfo) == 176, "a mark record is 176 bytes");

// The most marks one frame or trace result may carry.
constexpr uint32_t keMaxInfraredMarks = 65535;

// Mark order: ascending y, then x, then z. A strict weak order for any
// input: NaN sorts after every number and NaNs are equivalent.
bool QxInfraredMarkLess(const SQxCircleMarkPosInfo& a, const SQxCircleMarkPosInfo& b);

// Decodes n 16-byte marks (float x, y, z, u32 tag) into sorted records.
void QxDecodeInfraredMarks(const uint8_t* marks, uint32_t count, std::vector<SQxCircleMarkPosInfo>& out);

// Decodes the marks of a mark frame's payload (kind 4); 0, or a negative
// code with a log line when the kind is wrong or a count or offset does not
// fit the bytes present. `out` is untouched on failure.
int QxParseInfraredMarkFrame(const uint8_t* payload, uint64_t size, std::vector<SQxCircleMarkPosInfo>& out);

// Decodes a trace result (the payload from its byte 4 on): u32 count at 8,
// then count records of u32 id, float x, y, z. 0 or a negative code with a
// log line; `out` is untouched on failure.
int QxParseInfraredTrace(const uint8_t* data, uint64_t size, std::vector<SQxCircleMarkPosInfo>& out);
