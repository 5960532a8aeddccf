// The sprite object and the matrix helpers.
//
// Matrices are row-major and multiply row vectors from the left: a point
// (x, y, z, 1) becomes (x, y, z, 1) * M, so in A * B the transformation A
// happens first. Angles are radians. RotationZ(a) turns the x axis towards the
// y axis; with y pointing down the screen that is clockwise for a > 0.
//
// The sprite draws each Draw / DrawTransform at once through its device, in
// call order, with the device's current render, sampler and texture-stage
// states (callers switch blend modes, filters and a stage-1 texture between
// draws). The texture is bound to stage 0 for the draw only; the previous
// binding stays. Local sprite coordinates are texels from the source
// rectangle's top-left corner, and a screen point (x, y) is the top-left
// corner of pixel (x, y): an unscaled, unrotated draw at whole-pixel
// coordinates maps texel (i, j) exactly to pixel (x + i, y + j). Between
// OnLostDevice and OnResetDevice draws do nothing; so do draws while the
// device itself is not ready. Begin and End only bracket a batch: draws
// outside a Begin / End pair are drawn just the same.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3D9.h"

constexpr float D3DX_PI = 3.141592654f;

struct D3DXVECTOR2 {
    float x = 0.0f;
    float y = 0.0f;
    D3DXVECTOR2() = default;
    D3DXVECTOR2(float x_, float y_) : x(x_), y(y_) {}
};

struct D3DXVECTOR3 : D3DVECTOR {
    D3DXVECTOR3() : D3DVECTOR{0.0f, 0.0f, 0.0f} {}
    D3DXVECTOR3(float x_, float y_, float z_) : D3DVECTOR{x_, y_, z_} {}
};

namespace platform {

struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX();  // zero
    explicit D3DXMATRIX(const float* sixteen);  // row by row
    D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
               float m32, float m33, float m34, float m41, float m42, float m43, float m44);
    float& operator()(int row, int column) { return m[row][column]; }
    float operator()(int row, int column) const { return m[row][column]; }
    D3DXMATRIX operator*(const D3DXMATRIX& other) const;
    D3DXMATRIX& operator*=(const D3DXMATRIX& other);
    bool operator==(const D3DXMATRIX& other) const;
};

// Each helper writes *out and answers out; out may alias an input.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
// out = m1 * m2 (m1's transformation first).
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
// The 2-D transformation
//   Tsc^-1 * Rsr^-1 * S * Rsr * Tsc * Trc^-1 * R * Trc * T
// scaling by `scaling` about `scalingCenter` along axes turned by
// `scalingRotation`, then rotating by `rotation` about `rotationCenter`, then
// translating by `translation`. Null vectors and zero angles leave their
// factor out (so whole-number inputs without rotation stay exact).
D3DXMATRIX* D3DXMatrixTransformation2D(D3DXMATRIX* out, const D3DXVECTOR2* scalingCenter, float scalingRotation,
                                       const D3DXVECTOR2* scaling, const D3DXVECTOR2* rotationCenter, float rotation,
                                       const D3DXVECTOR2* translation);

}  // namespace platform

using platform::D3DXMATRIX;

// The sprite object's calls. D3DXCreateSprite makes the one implementation.
struct ID3DXSprite {
    ID3DXSprite(const ID3DXSprite&) = delete;
    ID3DXSprite& operator=(const ID3DXSprite&) = delete;

    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;  // the last release frees the sprite and its device reference

    // The device, with a reference.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Opens a batch; D3DERR_INVALIDCALL when one is open already.
    virtual HRESULT Begin() = 0;
    // Draws `sourceRect` of `texture` (null: the whole texture) scaled by
    // `scaling` (null: 1, 1), rotated by `rotation` about `rotationCenter`
    // (null: 0, 0; in scaled sprite coordinates), then moved by `translation`
    // (null: 0, 0): the matrix of D3DXMatrixTransformation2D(null, 0, scaling,
    // rotationCenter, rotation, translation). Every vertex has `color`.
    virtual HRESULT Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR2* scaling,
                         const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                         D3DCOLOR color) = 0;
    // Draws with a matrix: local point (s, t, 0, 1) * transform; only the
    // 2-D affine part (_11 _12 _21 _22 _41 _42) is used.
    virtual HRESULT DrawTransform(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXMATRIX* transform,
                                  D3DCOLOR color) = 0;
    // Closes the batch; D3DERR_INVALIDCALL when none is open.
    virtual HRESULT End() = 0;
    // The device was lost: the open batch (if any) is closed and draws do
    // nothing until OnResetDevice.
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

    virtual bool IsInBatch() const = 0;
    virtual bool IsLost() const = 0;

protected:
    ID3DXSprite() = default;
    virtual ~ID3DXSprite() = default;
};
typedef ID3DXSprite* LPD3DXSPRITE;

namespace platform {
// Creates a sprite for a device (the sprite holds a reference to it).
// D3DERR_INVALIDCALL for null arguments.
HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite);
}  // namespace platform

// The engine's code calls these by their short names.
using platform::D3DXCreateSprite;
using platform::D3DXMatrixIdentity;
using platform::D3DXMatrixMultiply;
using platform::D3DXMatrixRotationX;
using platform::D3DXMatrixRotationY;
using platform::D3DXMatrixRotationZ;
using platform::D3DXMatrixScaling;
using platform::D3DXMatrixTransformation2D;
using platform::D3DXMatrixTranslation;

namespace platform::d3dx {

// Test hooks: after `skip` more successful calls, the next `count`
// D3DXCreateSprite calls fail with `result`.
void FailCreateSprite(int skip = 0, int count = 1, HRESULT result = E_OUTOFMEMORY);
// Sprites alive now.
int LiveSprites();
// Back to no injected failures.
void ResetD3DXHooks();

}  // namespace platform::d3dx
