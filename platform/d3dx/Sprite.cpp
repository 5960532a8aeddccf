// The sprite object: each draw becomes one transformed quad on the device,
// drawn at once with the device's current states.
#include <atomic>
#include <mutex>

#include "platform/d3dx/D3DX9.h"

namespace platform {
namespace {

// g_hookMutex guards the three failure settings, which FailCreateSprite writes and
// TakeInjectedFailure consumes.
std::mutex g_hookMutex;
int g_failSkip = 0;
int g_failCount = 0;
HRESULT g_failResult = E_OUTOFMEMORY;
// Counts Sprite objects constructed and not yet destroyed, as read by LiveSprites.
std::atomic<int> g_liveSprites{0};

// Nothing is consumed while the count is 0; otherwise the next 'skip' calls pass and then 'count'
// calls fail. For skip 1 and count 2, the first create succeeds, the second and third return the
// stored result, and the fourth succeeds.
bool TakeInjectedFailure(HRESULT* result) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_failCount <= 0) return false;
    if (g_failSkip > 0) {
        --g_failSkip;
        return false;
    }
    --g_failCount;
    *result = g_failResult;
    return true;
}

class Sprite final : public ID3DXSprite {
public:
    explicit Sprite(IDirect3DDevice9* device);

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT Begin() override;
    HRESULT Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR2* scaling,
                 const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                 D3DCOLOR color) override;
    HRESULT DrawTransform(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXMATRIX* transform,
                          D3DCOLOR color) override;
    HRESULT End() override;
    HRESULT OnLostDevice() override;
    HRESULT OnResetDevice() override;
    bool IsInBatch() const override { return m_inBatch; }
    bool IsLost() const override { return m_lost; }

private:
    // The destructor is private so that a sprite is destroyed only by its last Release.
    ~Sprite() override;

    // The constructor adds a reference to the device and the destructor releases it, so the device
    // outlives every sprite made on it.
    IDirect3DDevice9* m_device;  // counted
    uint32_t m_refCount = 1;
    bool m_inBatch = false;
    bool m_lost = false;
};

Sprite::Sprite(IDirect3DDevice9* device) : m_device(device) {
    m_device->AddRef();
    ++g_liveSprites;
}

Sprite::~Sprite() {
    m_device->Release();
    --g_liveSprites;
}

uint32_t Sprite::AddRef() { return ++m_refCount; }

// The count is returned from a local because the object may already be deleted.
uint32_t Sprite::Release() {
    uint32_t count = --m_refCount;
    if (count == 0) delete this;
    return count;
}

// The caller gets its own reference to the device and must release it.
HRESULT Sprite::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT Sprite::Begin() {
    if (m_inBatch) return D3DERR_INVALIDCALL;
    m_inBatch = true;
    return D3D_OK;
}

HRESULT Sprite::End() {
    if (!m_inBatch) return D3DERR_INVALIDCALL;
    m_inBatch = false;
    return D3D_OK;
}

// Losing the device also ends any open batch, so Begin succeeds again after a reset; draws do
// nothing until OnResetDevice.
HRESULT Sprite::OnLostDevice() {
    m_lost = true;
    m_inBatch = false;
    return D3D_OK;
}

HRESULT Sprite::OnResetDevice() {
    m_lost = false;
    return D3D_OK;
}

HRESULT Sprite::Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR2* scaling,
                     const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                     D3DCOLOR color) {
    D3DXMATRIX transform;
    // Draw has no scaling centre and no scaling rotation, so scaling is always about the origin.
    D3DXMatrixTransformation2D(&transform, nullptr, 0.0f, scaling, rotationCenter, rotation, translation);
    return DrawTransform(texture, sourceRect, &transform, color);
}

HRESULT Sprite::DrawTransform(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXMATRIX* transform,
                              D3DCOLOR color) {
    if (!texture || !transform) return D3DERR_INVALIDCALL;
    // While lost, a draw succeeds without reaching the device.
    if (m_lost) return D3D_OK;
    // An empty or inverted source rectangle draws nothing but still succeeds; a null rectangle is
    // passed on to the device as it is.
    if (sourceRect && (sourceRect->right <= sourceRect->left || sourceRect->bottom <= sourceRect->top)) return D3D_OK;
    // Only the 2D part of the matrix is used: the upper-left 2 x 2 block and the x and y of the
    // bottom row.
    D3D9SpriteTransform t;
    t.m11 = transform->_11;
    t.m12 = transform->_12;
    t.m21 = transform->_21;
    t.m22 = transform->_22;
    t.dx = transform->_41;
    t.dy = transform->_42;
    return m_device->DrawSpriteQuad(texture, sourceRect, t, color);
}

}  // namespace

HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite) {
    if (!sprite) return D3DERR_INVALIDCALL;
    *sprite = nullptr;
    // The output is cleared before the device check, so every failure after a valid output pointer
    // leaves it null.
    if (!device) return D3DERR_INVALIDCALL;
    HRESULT injected;
    // An injected failure is taken before anything is allocated, so a failed create leaves
    // LiveSprites unchanged.
    if (TakeInjectedFailure(&injected)) return injected;
    *sprite = new Sprite(device);
    return D3D_OK;
}

namespace d3dx {

void FailCreateSprite(int skip, int count, HRESULT result) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // Negative values are clamped to 0, and a count of 0 switches injection off.
    g_failSkip = skip < 0 ? 0 : skip;
    g_failCount = count < 0 ? 0 : count;
    g_failResult = result;
}

int LiveSprites() { return g_liveSprites.load(); }

void ResetD3DXHooks() { FailCreateSprite(0, 0, E_OUTOFMEMORY); }

}  // namespace d3dx
}  // namespace platform
