// Copies of a 3D object's description and image result into the public
// records, each array a separate allocation, and their release. The result
// sink (around a callback) and the 3D-object family (handed to the caller)
// make and free them the same way.
#pragma once
#include "QxLvDetect.h"
#include "core/QxSinkResultInterfaces.h"

// Fills d with new copies of the grab point (count 1), points, lines and
// faces; the first 8 bytes of d are left as they are.
void QxCopy3DObjectDesc(const SQx3DObjectInfo& info, SQxLv3DObjectDesc& d);
// Fills r with new copies of both grab points, both point lists (the count
// is the left list's), lines and faces; r.bValid becomes 1.
void QxCopy3DObject2D(const SQx3DObject2DInfo& info, SQxLv3DObject2DResult& r);
// Frees what the copies allocated and empties the record.
void QxFree3DObjectDesc(SQxLv3DObjectDesc& d);
void QxFree3DObject2D(SQxLv3DObject2DResult& r);
