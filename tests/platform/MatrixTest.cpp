// Matrix helpers: row vectors, multiplication order, rotation directions and
// the 2-D transformation the sprite uses.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx/D3DX9.h"

namespace {

struct Point {
    float x, y, z;
};

// Treats (x, y, z, 1) as a row vector multiplied from the left, so the bottom row _41.._43 adds
// the translation. The w column is never computed, so only affine matrices give meaningful results
// here.
Point Apply(const D3DXMATRIX& m, float x, float y, float z = 0.0f) {
    return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
            x * m._13 + y * m._23 + z * m._33 + m._43};
}

// Compares all 16 entries with a 1e-5 tolerance and tags each failure with its row and column,
// because rotated products are not bit-exact.
void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-5f) << r << "," << c;
}

TEST(MatrixTest, ConstructionAndBasicHelpers) {
    // Row-major order: the second value lands in _12 and the thirteenth in _41, so a(3, 2) is row
    // 4, column 3, which holds 15.
    const float v[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    D3DXMATRIX a(v);
    D3DXMATRIX b(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a._12, 2.0f);
    EXPECT_EQ(a._41, 13.0f);
    EXPECT_EQ(a(3, 2), 15.0f);
    EXPECT_EQ(D3DXMATRIX()._11, 0.0f);

    D3DXMATRIX id;
    EXPECT_EQ(D3DXMatrixIdentity(&id), &id);
    EXPECT_EQ(id * a, a);
    EXPECT_EQ(a * id, a);
    EXPECT_EQ(D3DXMatrixIdentity(nullptr), nullptr);

    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixTranslation(&t, 10, 20, 30);
    // With row vectors the left factor runs first: (1,1,1) scaled by (2,3,4) is (2,3,4), then
    // moved by (10,20,30) it becomes (12,23,34).
    Point p = Apply(s * t, 1, 1, 1);  // scale first, then move
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.y, 23.0f);
    EXPECT_EQ(p.z, 34.0f);
    // Moving first gives (11,21,31), and scaling that gives (22,63,124), so the order of factors
    // matters.
    p = Apply(t * s, 1, 1, 1);  // move first, then scale
    EXPECT_EQ(p.x, 22.0f);
    EXPECT_EQ(p.y, 63.0f);

    // Multiply may write over an input.
    D3DXMATRIX m = s;
    D3DXMatrixMultiply(&m, &m, &t);
    EXPECT_EQ(m, s * t);
    D3DXMATRIX n = t;
    n *= s;
    EXPECT_EQ(n, t * s);
    // A null input yields a null result rather than a partial product.
    EXPECT_EQ(D3DXMatrixMultiply(&m, nullptr, &t), nullptr);
}

TEST(MatrixTest, RotationDirections) {
    const float q = D3DX_PI / 2;
    D3DXMATRIX r;
    struct Case {
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
        Point in, out;
    };
    const Case cases[] = {
        {D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},   // x towards y: clockwise on a y-down screen
        {D3DXMatrixRotationZ, {0, 1, 0}, {-1, 0, 0}},
        {D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},   // y towards z
        {D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},   // z towards x
        {D3DXMatrixRotationY, {1, 0, 0}, {0, 0, -1}},
    };
    // Each case is a quarter turn; the 1e-6 tolerance absorbs cos(pi/2) not being exactly zero in
    // float.
    for (const Case& c : cases) {
        c.rotate(&r, q);
        Point p = Apply(r, c.in.x, c.in.y, c.in.z);
        EXPECT_NEAR(p.x, c.out.x, 1e-6f);
        EXPECT_NEAR(p.y, c.out.y, 1e-6f);
        EXPECT_NEAR(p.z, c.out.z, 1e-6f);
    }
    D3DXMatrixRotationZ(&r, 0.0f);
    D3DXMATRIX id;
    EXPECT_EQ(r, *D3DXMatrixIdentity(&id));
}

TEST(MatrixTest, Transformation2DIsTheProductOfItsFactors) {
    D3DXVECTOR2 sc(3, 4), s(2, 0.5f), rc(5, -1), t(100, 200);
    const float sr = 0.3f, r = 1.1f;
    D3DXMATRIX m;
    ASSERT_EQ(D3DXMatrixTransformation2D(&m, &sc, sr, &s, &rc, r, &t), &m);

    // Each *= appends a step that runs after the earlier ones. The steps are: move the scaling
    // centre to the origin, undo the scaling rotation, scale, redo the rotation and move back,
    // then rotate about the rotation centre, then translate.
    D3DXMATRIX f, e;
    D3DXMatrixTranslation(&e, -sc.x, -sc.y, 0);
    e *= *D3DXMatrixRotationZ(&f, -sr);
    e *= *D3DXMatrixScaling(&f, s.x, s.y, 1);
    e *= *D3DXMatrixRotationZ(&f, sr);
    e *= *D3DXMatrixTranslation(&f, sc.x, sc.y, 0);
    e *= *D3DXMatrixTranslation(&f, -rc.x, -rc.y, 0);
    e *= *D3DXMatrixRotationZ(&f, r);
    e *= *D3DXMatrixTranslation(&f, rc.x, rc.y, 0);
    e *= *D3DXMatrixTranslation(&f, t.x, t.y, 0);
    ExpectNear(m, e);

    // The rotation centre stays where it is (before the translation).
    D3DXMatrixTransformation2D(&m, nullptr, 0, nullptr, &rc, r, nullptr);
    Point p = Apply(m, rc.x, rc.y);
    EXPECT_NEAR(p.x, rc.x, 1e-5f);
    EXPECT_NEAR(p.y, rc.y, 1e-5f);

    // Whole numbers without rotation stay exact.
    D3DXVECTOR2 two(2, 3), at(17, -9);
    D3DXMatrixTransformation2D(&m, nullptr, 0, &two, &rc, 0, &at);
    // With no rotation, the moves to and from the rotation centre cancel, leaving the diagonal 2,
    // 3 and the translation 17, -9 as exact whole numbers.
    EXPECT_EQ(m, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 17, -9, 0, 1));
    D3DXMatrixTransformation2D(&m, nullptr, 0, nullptr, nullptr, 0, nullptr);
    D3DXMATRIX id;
    EXPECT_EQ(m, *D3DXMatrixIdentity(&id));
    // A null output matrix is refused with null even when every factor is absent.
    EXPECT_EQ(D3DXMatrixTransformation2D(nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

}  // namespace
