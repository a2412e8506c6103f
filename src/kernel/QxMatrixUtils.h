// Small 4 x 4 matrix helpers (row by row, 16 doubles).
#pragma once

namespace QxMatrixUtils {
// True when m is the identity, each element within 1e-9. False for null.
bool IsPositiveMatrix(const double* m);
// Writes the identity into m.
void SetIdentity(double* m);
// Inverts a 4 x 4 matrix; false (out untouched) when it is singular or an
// argument is null. in and out may be the same array.
bool Invert4x4(const double* in, double* out);
// out = a x b; out may alias a or b.
void Multiply4x4(const double* a, const double* b, double* out);
}  // namespace QxMatrixUtils
