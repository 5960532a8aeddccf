// Matrix helpers: 4 x 4 row-major matrices for row vectors.
#include <cmath>
#include <cstring>

#include "platform/d3dx/D3DX9.h"

namespace platform {

// The default matrix is all zeros, not the identity; D3DXMatrixIdentity builds the identity.
D3DXMATRIX::D3DXMATRIX() : D3DMATRIX{} { std::memset(m, 0, sizeof(m)); }

D3DXMATRIX::D3DXMATRIX(const float* sixteen) : D3DMATRIX{} {
    // A null pointer gives the zero matrix instead of reading from it.
    if (sixteen)
        std::memcpy(m, sixteen, sizeof(m));
    else
        std::memset(m, 0, sizeof(m));
}

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : D3DMATRIX{} {
    // Arguments are taken row by row, so m21..m24 fill m[1].
    const float v[16] = {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
    std::memcpy(m, v, sizeof(m));
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &other);
    return out;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
    // Passing this as both output and first factor is allowed because D3DXMatrixMultiply builds
    // the whole product in a temporary before writing.
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

// Elements are compared exactly, so 0.0f equals -0.0f and a matrix holding NaN never equals
// anything, itself included.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c]) return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    if (!out) return nullptr;
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    if (!out) return nullptr;
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// With row vectors the offset sits in the bottom row: (px, py, pz, 1) times this matrix gives (px
// + x, py + y, pz + z, 1).
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    if (!out) return nullptr;
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// For row vectors, angle pi/2 takes (0, 1, 0) to (0, c, s) = (0, 0, 1), turning y into z;
// RotationY turns z into x and RotationZ turns x into y the same way.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    if (!out) return nullptr;
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    if (!out) return nullptr;
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    if (!out) return nullptr;
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Entry (i, j) is row i of m1 dotted with column j of m2, so a row vector times the result is
// transformed by m1 first and then by m2.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    if (!out || !m1 || !m2) return nullptr;
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] + m1->m[i][2] * m2->m[2][j] +
                      m1->m[i][3] * m2->m[3][j];
    // Copying only after every entry is computed lets out be the same matrix as m1 or m2.
    std::memcpy(out->m, r, sizeof(r));
    return out;
}

// Factors are chained left to right, each acting after the previous one: the scaling about its
// centre, then the rotation about its centre, then the translation.
D3DXMATRIX* D3DXMatrixTransformation2D(D3DXMATRIX* out, const D3DXVECTOR2* scalingCenter, float scalingRotation,
                                       const D3DXVECTOR2* scaling, const D3DXVECTOR2* rotationCenter, float rotation,
                                       const D3DXVECTOR2* translation) {
    if (!out) return nullptr;
    // Sprites are drawn one call each, most of them only moved: the first
    // factor is taken as it is and the final translation is added to the last
    // column's multiples, which is what the full products give.
    D3DXMATRIX m, f;
    // While no factor has been taken, m holds nothing; the first factor is copied in rather than
    // multiplied by an identity.
    bool identity = true;
    auto apply = [&](const D3DXMATRIX& factor) {
        if (identity) {
            m = factor;
            identity = false;
        } else {
            m *= factor;
        }
    };
    if (scaling) {
        if (scalingCenter) apply(*D3DXMatrixTranslation(&f, -scalingCenter->x, -scalingCenter->y, 0));
        // Rotating by -scalingRotation first and back afterwards makes the scale act along axes
        // turned by that angle.
        if (scalingRotation != 0.0f) apply(*D3DXMatrixRotationZ(&f, -scalingRotation));
        apply(*D3DXMatrixScaling(&f, scaling->x, scaling->y, 1));
        if (scalingRotation != 0.0f) apply(*D3DXMatrixRotationZ(&f, scalingRotation));
        if (scalingCenter) apply(*D3DXMatrixTranslation(&f, scalingCenter->x, scalingCenter->y, 0));
    }
    if (rotation != 0.0f) {
        if (rotationCenter) apply(*D3DXMatrixTranslation(&f, -rotationCenter->x, -rotationCenter->y, 0));
        apply(*D3DXMatrixRotationZ(&f, rotation));
        if (rotationCenter) apply(*D3DXMatrixTranslation(&f, rotationCenter->x, rotationCenter->y, 0));
    }
    // With no scaling and no rotation, m is still the zero default matrix, so it is set to the
    // identity before the translation is added.
    if (identity) {
        D3DXMatrixIdentity(&m);
    }
    if (translation) {
        // This equals m times Translation(x, y, 0): column j of that product is m[row][j] +
        // m[row][3] * t_j for j 0 and 1, and every other column is unchanged; for an identity m
        // only row 3 has a 1 in column 3, so it becomes (x, y, 0, 1).
        for (int row = 0; row < 4; ++row) {
            m.m[row][0] += m.m[row][3] * translation->x;
            m.m[row][1] += m.m[row][3] * translation->y;
        }
    }
    *out = m;
    return out;
}

}  // namespace platform
