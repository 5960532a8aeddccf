// The device: creation and reset, the cooperative level, resources, render
// targets and viewports, states, drawing and presenting.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/Internal.h"
#include "platform/d3d9/Raster.h"
#include "platform/win/Window.h"

namespace platform::d3d9 {
namespace {

// Takes the new reference before dropping the old one, so assigning the object a slot already
// holds never drops its count to zero in between. A null value just releases and empties the slot.
template <typename T>
void Assign(T*& slot, T* value) {
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

// These three formats are the only back-buffer formats CompleteParameters accepts, both on
// creation and on Reset.
bool ValidBackBufferFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_A8R8G8B8;
}

// Fills in what the platform fills in; false when the parameters cannot work.
bool CompleteParameters(D3DPRESENT_PARAMETERS& pp, HWND focusWindow) {
    // Falls back to the focus window. With neither window set, the parameters are refused.
    if (!pp.hDeviceWindow) pp.hDeviceWindow = focusWindow;
    if (!pp.hDeviceWindow) return false;
    // The desktop mode supplies the format for a windowed D3DFMT_UNKNOWN back buffer and the size
    // for full screen or a failed client-rect query.
    D3DDISPLAYMODE desktop = AdapterDisplayMode();
    if (pp.BackBufferFormat == D3DFMT_UNKNOWN) {
        // Only windowed mode may leave the format to the desktop. Full screen must name one.
        if (!pp.Windowed) return false;
        pp.BackBufferFormat = desktop.Format;
    }
    if (!ValidBackBufferFormat(pp.BackBufferFormat)) return false;
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
        // Windowed: the device window's client size; full screen: the desktop.
        RECT client{0, 0, 0, 0};
        // Only a zero dimension is filled in. For example, a windowed 0x0 request on a window
        // whose client area is 800x600 becomes 800x600, while an explicit width of 640 with height
        // 0 becomes 640x600.
        if (pp.Windowed && GetClientRect(pp.hDeviceWindow, &client)) {
            if (pp.BackBufferWidth == 0) pp.BackBufferWidth = static_cast<uint32_t>(std::max(client.right, 0));
            if (pp.BackBufferHeight == 0) pp.BackBufferHeight = static_cast<uint32_t>(std::max(client.bottom, 0));
        } else {
            if (pp.BackBufferWidth == 0) pp.BackBufferWidth = desktop.Width;
            if (pp.BackBufferHeight == 0) pp.BackBufferHeight = desktop.Height;
        }
    }
    // Catches a window with an empty client area, which leaves a zero dimension here, as well as
    // oversized requests.
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > 16384 ||
        pp.BackBufferHeight > 16384)
        return false;
    // A count of 0 means one back buffer. Counts of 1 to 3 pass, but the device keeps one
    // back-buffer surface whatever the count.
    if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
    if (pp.BackBufferCount > 3) return false;
    // Relies on the swap-effect values DISCARD through COPY being contiguous. Any value outside
    // that span is refused.
    if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY) return false;
    return true;
}

}  // namespace

// Reads params.EnableAutoDepthStencil, so callers must store the final parameters before calling
// it, as CreateDevice and Reset both do. Every render, stage and sampler state not named here ends
// up 0.
void DeviceState::SetDefaultStates() {
    std::fill(std::begin(renderStates), std::end(renderStates), 0u);
    uint32_t* rs = renderStates;
    rs[D3DRS_ZENABLE] = params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_ALPHATESTENABLE] = 0;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_DITHERENABLE] = 0;
    rs[D3DRS_ALPHABLENDENABLE] = 0;
    rs[D3DRS_FOGENABLE] = 0;
    rs[D3DRS_SPECULARENABLE] = 0;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    // Stage 0 modulates texture by current colour and selects texture alpha. Every later stage
    // starts disabled, and each stage reads the texture coordinate set matching its index.
    for (uint32_t s = 0; s < D3D9_TEXTURE_STAGES; ++s) {
        uint32_t* t = stageStates[s];
        std::fill(t, t + D3DTSS_COUNT, 0u);
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        uint32_t* p = samplerStates[s];
        std::fill(p, p + D3DSAMP_COUNT, 0u);
        p[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        p[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        p[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        p[D3DSAMP_MAXANISOTROPY] = 1;
    }
}


// ---- Creation -------------------------------------------------------------------------

HRESULT Direct3D::CreateDevice(uint32_t adapter, D3DDEVTYPE deviceType, HWND focusWindow, uint32_t behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    // The out pointer is cleared first, so every failure path leaves the caller with null.
    if (device) *device = nullptr;
    if (adapter != 0 || !params || !device) return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF && deviceType != D3DDEVTYPE_SW)
        return D3DERR_INVALIDCALL;
    // Exactly one vertex-processing flag must be present. No flag, or two of them together, is an
    // invalid call.
    uint32_t vp = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                   D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    HRESULT result = D3D_OK;
    // A configured SetCreateDeviceFails match is checked before the injected failure. An attempt
    // it rejects therefore consumes neither a skip nor a count of FailOperation(CreateDevice).
    if (CreateDeviceAttemptFails(deviceType, behaviorFlags)) result = D3DERR_NOTAVAILABLE;
    else if (CheckFailure(Operation::CreateDevice, &result)) {
    } else {
        // The caller's parameters are completed on a copy. They are written back only on success,
        // so a failed attempt leaves them as passed.
        D3DPRESENT_PARAMETERS pp = *params;
        if (!CompleteParameters(pp, focusWindow)) {
            result = D3DERR_INVALIDCALL;
        } else {
            Device* created = new Device(this);
            DeviceState& st = *created->State();
            st.params = pp;
            st.deviceType = deviceType;
            st.behavior = behaviorFlags;
            st.focusWindow = focusWindow;
            // The back buffer is a default-pool render-target surface owned by the device. Its
            // creation reference is the one st.backBuffer holds, and the destructor releases it.
            Surface* bb = new Surface(created, D3DPOOL_DEFAULT, nullptr);
            bb->Data()->Init(pp.BackBufferFormat, pp.BackBufferWidth, pp.BackBufferHeight, D3DPOOL_DEFAULT,
                             D3DUSAGE_RENDERTARGET);
            // The back buffer can be locked only when the caller asked for
            // D3DPRESENTFLAG_LOCKABLE_BACKBUFFER.
            bb->Data()->lockable = (pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
            // Removing it from st.resources keeps it out of the set the destructor detaches and
            // the set strict Reset scans for live default-pool objects.
            st.resources.erase(bb);  // the back buffer belongs to the device, not to the caller
            st.backBuffer = bb;
            // The render-target slot takes a second reference of its own, so binding another
            // target later does not destroy the back buffer.
            Assign(st.renderTarget, bb);
            st.viewport = D3DVIEWPORT9{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
            // Runs after st.params is set, because the depth-enable default depends on
            // EnableAutoDepthStencil.
            st.SetDefaultStates();
            *params = pp;
            *device = created;
        }
    }
    // Logged on success and failure alike. On failure the object is null and the size and format
    // are the caller's unchanged values. On success they are the completed ones.
    if (EventLogEnabled()) {
        Event e{EventKind::CreateDevice};
        e.object = *device;
        e.index = deviceType;
        e.usage = behaviorFlags;
        e.width = params->BackBufferWidth;
        e.height = params->BackBufferHeight;
        e.format = params->BackBufferFormat;
        e.window = focusWindow;
        e.result = result;
        LogEvent(e);
    }
    return result;
}

// The device holds a reference to its Direct3D object for its whole life and counts itself as a
// live device with pool -1.
Device::Device(IDirect3D9* direct3d) : m_state(new DeviceState()) {
    m_state->direct3d = direct3d;
    direct3d->AddRef();
    CountObject(ObjectKind::Device, -1, 1);
}

// Unbinding textures, stream and render target comes first, so the only remaining reference the
// device holds on the back buffer is the one released below.
Device::~Device() {
    DeviceState& st = *m_state;
    for (auto& t : st.textures) Assign(t, static_cast<Texture*>(nullptr));
    Assign(st.stream, static_cast<VertexBuffer*>(nullptr));
    Assign(st.renderTarget, static_cast<Surface*>(nullptr));
    // Resources the caller still holds stay valid objects without a device.
    for (IDirect3DResource9* r : st.resources) DetachFromDevice(r);
    st.resources.clear();
    if (st.backBuffer) {
        Surface* bb = st.backBuffer;
        st.backBuffer = nullptr;
        bb->Detach();
        bb->Release();
    }
    // The Direct3D pointer is copied out before the state is deleted and released last. If that is
    // the final reference, the Direct3D object goes after the device is fully gone.
    IDirect3D9* d3d = st.direct3d;
    delete m_state;
    CountObject(ObjectKind::Device, -1, -1);
    if (d3d) d3d->Release();
}

// Ready only at D3D_OK. Both DEVICELOST and DEVICENOTRESET count as not ready.
bool Device::IsReady() const { return m_state->level == D3D_OK; }

// Each call consumes one scripted level and makes it the device's level. For example, a script
// {DEVICELOST, DEVICENOTRESET} answers DEVICELOST, then DEVICENOTRESET, then DEVICENOTRESET for
// every later call until something else changes the level.
HRESULT Device::TestCooperativeLevel() {
    DeviceState& st = *m_state;
    if (!st.levelScript.empty()) {
        st.level = st.levelScript.front();
        st.levelScript.pop_front();
    }
    return st.level;
}

// Answers the process-wide adapter configuration, not memory actually used by this device's
// resources.
uint32_t Device::GetAvailableTextureMem() { return GetAdapterConfig().availableTextureMemory; }

HRESULT Device::GetDirect3D(IDirect3D9** direct3d) {
    if (!direct3d) return D3DERR_INVALIDCALL;
    *direct3d = m_state->direct3d;
    // The caller receives its own reference and must release it.
    m_state->direct3d->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    // Asks the owning Direct3D object for adapter 0's caps with the device type this device was
    // created with.
    return m_state->direct3d->GetDeviceCaps(0, m_state->deviceType, caps);
}

HRESULT Device::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) {
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = AdapterDisplayMode();
    // Full screen reports the back buffer's size and format in place of the desktop's. The refresh
    // rate still comes from the adapter mode.
    if (!m_state->params.Windowed) {
        mode->Width = m_state->params.BackBufferWidth;
        mode->Height = m_state->params.BackBufferHeight;
        mode->Format = m_state->params.BackBufferFormat;
    }
    return D3D_OK;
}

// Checks in order: null parameters, a lost device, scripted FailResets failures, injected Reset
// failures, then parameter completion with the focus window stored at creation, then strict mode.
// The first check that fails decides the result.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    DeviceState& st = *m_state;
    HRESULT result = D3D_OK;
    D3DPRESENT_PARAMETERS pp{};
    if (!params) {
        result = D3DERR_INVALIDCALL;
    } else if (st.level == D3DERR_DEVICELOST) {
        result = D3DERR_DEVICELOST;
    } else if (st.failResets > 0) {
        // Scripted failures are consumed before FailOperation(Reset) is consulted, so they do not
        // use up the injected skips or counts.
        --st.failResets;
        result = st.failResetResult;
    } else if (CheckFailure(Operation::Reset, &result)) {
    } else {
        // pp stays zeroed unless the checks reach this point. The log therefore shows 0x0 and
        // D3DFMT_UNKNOWN for the earlier failures.
        pp = *params;
        if (!CompleteParameters(pp, st.focusWindow)) {
            result = D3DERR_INVALIDCALL;
        } else if (StrictReset()) {
            // In strict mode, one surviving default-pool resource among the tracked ones is enough
            // to refuse the Reset. The back buffer is not among them.
            for (IDirect3DResource9* r : st.resources)
                if (r->GetPool() == D3DPOOL_DEFAULT) result = D3DERR_INVALIDCALL;
        }
    }
    // Success rebuilds the whole device state. Bindings, back buffer, viewport, FVF, scene flag,
    // all states and any pending level script are replaced, and the level returns to D3D_OK.
    if (result == D3D_OK) {
        for (auto& t : st.textures) Assign(t, static_cast<Texture*>(nullptr));
        Assign(st.stream, static_cast<VertexBuffer*>(nullptr));
        Assign(st.renderTarget, static_cast<Surface*>(nullptr));
        Surface* old = st.backBuffer;
        // The old back buffer is marked invalid before the device's reference is dropped. A caller
        // still holding it gets INVALIDCALL from SetRenderTarget and GetRenderTargetData.
        old->Data()->invalid = true;
        old->Detach();
        old->Release();
        st.params = pp;
        // A fresh back buffer is created each time, even when the size and format are unchanged.
        // Callers must fetch it again with GetBackBuffer.
        Surface* bb = new Surface(this, D3DPOOL_DEFAULT, nullptr);
        bb->Data()->Init(pp.BackBufferFormat, pp.BackBufferWidth, pp.BackBufferHeight, D3DPOOL_DEFAULT,
                         D3DUSAGE_RENDERTARGET);
        bb->Data()->lockable = (pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
        st.resources.erase(bb);
        st.backBuffer = bb;
        Assign(st.renderTarget, bb);
        st.viewport = D3DVIEWPORT9{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
        st.fvf = 0;
        st.inScene = false;
        st.SetDefaultStates();
        st.level = D3D_OK;
        st.levelScript.clear();
        *params = pp;
    } else if (st.level == D3D_OK && result != D3DERR_INVALIDCALL) {
        st.level = D3DERR_DEVICENOTRESET;
    }
    if (EventLogEnabled()) {
        Event e{EventKind::Reset};
        e.object = this;
        e.result = result;
        e.width = pp.BackBufferWidth;
        e.height = pp.BackBufferHeight;
        e.format = pp.BackBufferFormat;
        LogEvent(e);
    }
    return result;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const void*) {
    DeviceState& st = *m_state;
    HRESULT result = D3D_OK;
    // An override window given to this call wins over the device window for this Present only.
    HWND window = destWindowOverride ? destWindowOverride : st.params.hDeviceWindow;
    // Any level other than D3D_OK, including DEVICENOTRESET, makes Present answer DEVICELOST
    // without sending anything.
    if (st.level != D3D_OK) {
        result = D3DERR_DEVICELOST;
    } else if (CheckFailure(Operation::Present, &result)) {
    } else {
        SurfaceData* bb = st.backBuffer->Data();
        // When no source rectangle is given, the sink receives the whole back buffer as its
        // source.
        RECT whole{0, 0, static_cast<int32_t>(bb->width), static_cast<int32_t>(bb->height)};
        // A source rectangle with zero or negative width or height is refused. The destination
        // rectangle is passed on unchecked.
        if (sourceRect && (sourceRect->left >= sourceRect->right || sourceRect->top >= sourceRect->bottom)) {
            result = D3DERR_INVALIDCALL;
        } else if (bb->format == D3DFMT_R5G6B5) {
            // The 16-bit back buffer is widened into 32-bit rows, because the sink takes X8R8G8B8.
            // The row buffer lives in the device state, so its storage is reused on every Present.
            std::vector<uint32_t>& rows = st.presentRows;
            rows.resize(static_cast<size_t>(bb->width) * bb->height);
            for (uint32_t y = 0; y < bb->height; ++y) {
                const uint16_t* src = reinterpret_cast<const uint16_t*>(bb->bits.data() + static_cast<size_t>(y) * bb->pitch);
                uint32_t* dst = rows.data() + static_cast<size_t>(y) * bb->width;
                for (uint32_t x = 0; x < bb->width; ++x) dst[x] = Expand565(src[x]);
            }
            SendPresent(window, rows.data(), static_cast<int>(bb->width), static_cast<int>(bb->height),
                        static_cast<int>(bb->width * 4), sourceRect ? sourceRect : &whole, destRect);
        } else {
            // The 32-bit back buffers (X8R8G8B8, A8R8G8B8) go to the sink directly with their own
            // pitch.
            SendPresent(window, bb->bits.data(), static_cast<int>(bb->width), static_cast<int>(bb->height), bb->pitch,
                        sourceRect ? sourceRect : &whole, destRect);
        }
    }
    if (EventLogEnabled()) {
        Event e{EventKind::Present};
        e.object = this;
        e.window = window;
        e.hasRect = sourceRect != nullptr;
        if (sourceRect) e.rect = *sourceRect;
        if (destRect) e.rect2 = *destRect;
        // Event has only one hasRect flag, so count records whether a destination rectangle was
        // given: 1 if so, 0 if not.
        e.count = destRect != nullptr;
        e.result = result;
        LogEvent(e);
    }
    return result;
}

HRESULT Device::GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE,
                              IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Any index below BackBufferCount is accepted, but every index answers the same single
    // back-buffer surface.
    if (swapChain != 0 || index >= m_state->params.BackBufferCount) return D3DERR_INVALIDCALL;
    HRESULT failure = D3D_OK;
    if (CheckFailure(Operation::GetBackBuffer, &failure)) return failure;
    // The caller gets its own reference, separate from the device's.
    m_state->backBuffer->AddRef();
    *surface = m_state->backBuffer;
    return D3D_OK;
}

// ---- Resources -------------------------------------------------------------------------------

HRESULT Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                              D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, void**) {
    HRESULT result = D3D_OK;
    Texture* created = nullptr;
    // levels 0 and 1 both give a single level, and mipmap chains are refused. The pool check also
    // refuses D3DPOOL_SCRATCH, which sorts after SYSTEMMEM.
    if (!texture || levels > 1 || width == 0 || height == 0 || pool > D3DPOOL_SYSTEMMEM ||
        !IsSupportedSurfaceFormat(format)) {
        result = D3DERR_INVALIDCALL;
    } else if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !IsRenderTargetFormat(format))) {
        result = D3DERR_INVALIDCALL;
    } else if (CheckFailure(Operation::CreateTexture, &result)) {
    } else {
        created = new Texture(this, pool);
        SurfaceData* d = created->Level()->Data();
        // If Init refuses the size or format, the only reference is released and the caller gets
        // null with INVALIDCALL.
        if (!d->Init(format, width, height, pool, usage)) {
            created->Release();
            created = nullptr;
            result = D3DERR_INVALIDCALL;
        } else {
            // Default-pool textures are not lockable (except dynamic ones);
            // they are filled with UpdateTexture or drawn into.
            d->lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
        }
    }
    // The out pointer is written on every path where it exists, so a failure leaves null in it.
    if (texture) *texture = created;
    if (EventLogEnabled()) {
        Event e{EventKind::CreateTexture};
        e.object = created;
        e.width = width;
        e.height = height;
        e.format = format;
        e.pool = pool;
        e.usage = usage;
        e.result = result;
        LogEvent(e);
    }
    return result;
}

HRESULT Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, void**) {
    HRESULT result = D3D_OK;
    VertexBuffer* created = nullptr;
    // Lengths from 1 byte up to 64 MiB (64 << 20 = 67108864 bytes) are accepted, in any pool
    // except scratch.
    if (!buffer || length == 0 || length > (64u << 20) || pool > D3DPOOL_SYSTEMMEM) result = D3DERR_INVALIDCALL;
    else if (CheckFailure(Operation::CreateVertexBuffer, &result)) {
    } else {
        created = new VertexBuffer(this, pool, length, usage, fvf);
        // Counted per pool here and uncounted with the same pool in the destructor, so LiveObjects
        // stays balanced.
        CountObject(ObjectKind::VertexBuffer, pool, 1);
    }
    if (buffer) *buffer = created;
    if (EventLogEnabled()) {
        Event e{EventKind::CreateVertexBuffer};
        e.object = created;
        e.count = length;
        e.pool = pool;
        e.usage = usage;
        e.result = result;
        LogEvent(e);
    }
    return result;
}

VertexBuffer::~VertexBuffer() { CountObject(ObjectKind::VertexBuffer, m_pool, -1); }

HRESULT Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, void**) {
    HRESULT result = D3D_OK;
    Surface* created = nullptr;
    // DEFAULT, SYSTEMMEM and SCRATCH are allowed and MANAGED is refused. Usage is always 0, so
    // these surfaces can never become render targets.
    if (!surface || width == 0 || height == 0 || pool > D3DPOOL_SCRATCH || !IsSupportedSurfaceFormat(format) ||
        pool == D3DPOOL_MANAGED) {
        result = D3DERR_INVALIDCALL;
    } else if (CheckFailure(Operation::CreateOffscreenPlainSurface, &result)) {
    } else {
        created = new Surface(this, pool, nullptr);
        if (!created->Data()->Init(format, width, height, pool, 0)) {
            created->Release();
            created = nullptr;
            result = D3DERR_INVALIDCALL;
        }
    }
    if (surface) *surface = created;
    if (EventLogEnabled()) {
        Event e{EventKind::CreateOffscreenPlainSurface};
        e.object = created;
        e.width = width;
        e.height = height;
        e.format = format;
        e.pool = pool;
        e.result = result;
        LogEvent(e);
    }
    return result;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
    HRESULT result = D3D_OK;
    // Only a system-memory texture can be copied into a default-pool texture. The sizes and
    // formats must match exactly, and neither may be locked.
    if (!source || !destination || source->GetType() != D3DRTYPE_TEXTURE ||
        destination->GetType() != D3DRTYPE_TEXTURE || source->GetPool() != D3DPOOL_SYSTEMMEM ||
        destination->GetPool() != D3DPOOL_DEFAULT) {
        result = D3DERR_INVALIDCALL;
    } else {
        SurfaceData* s = Impl(source)->Level()->Data();
        SurfaceData* d = Impl(destination)->Level()->Data();
        if (s->format != d->format || s->width != d->width || s->height != d->height || s->locked || d->locked)
            result = D3DERR_INVALIDCALL;
        else if (CheckFailure(Operation::UpdateTexture, &result)) {
        } else {
            // The whole byte store is replaced by a copy of the source's.
            d->bits = s->bits;
            d->BytesChanged(nullptr);
        }
    }
    if (EventLogEnabled()) {
        Event e{EventKind::UpdateTexture};
        e.object = destination;
        e.other = source;
        e.result = result;
        LogEvent(e);
    }
    return result;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
    HRESULT result = D3D_OK;
    // Passing the same surface as both source and destination is an invalid call.
    if (!renderTarget || !destination || renderTarget == destination) {
        result = D3DERR_INVALIDCALL;
    } else {
        SurfaceData* s = Impl(renderTarget)->Data();
        SurfaceData* d = Impl(destination)->Data();
        // The source must be a render target that no Reset has invalidated. The destination must
        // be an unlocked system-memory surface of the same format.
        if (!(s->usage & D3DUSAGE_RENDERTARGET) || s->invalid || d->pool != D3DPOOL_SYSTEMMEM ||
            s->format != d->format || d->locked)
            result = D3DERR_INVALIDCALL;
        else if (CheckFailure(Operation::GetRenderTargetData, &result)) {
        } else {
            // Copies the overlap row by row, because the two pitches may differ. For example, an
            // 800x600 target into a 640x480 surface copies 480 rows of 640 pixels.
            uint32_t w = std::min(s->width, d->width), h = std::min(s->height, d->height);
            size_t bytes = static_cast<size_t>(w) * BytesPerPixel(s->format);
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(d->bits.data() + static_cast<size_t>(y) * d->pitch,
                            s->bits.data() + static_cast<size_t>(y) * s->pitch, bytes);
            d->MarkChanged();
        }
    }
    if (EventLogEnabled()) {
        Event e{EventKind::GetRenderTargetData};
        e.object = destination;
        e.other = renderTarget;
        e.result = result;
        LogEvent(e);
    }
    return result;
}

// ---- Render targets, viewports, scenes, clears -----------------------------------------------------------

HRESULT Device::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
    DeviceState& st = *m_state;
    HRESULT result = D3D_OK;
    Surface* target = Impl(surface);
    // Index 0 needs a surface. Indices 1 to 3 accept only null, which succeeds without storing
    // anything, and 4 and above are refused.
    if (index >= 4 || (index == 0 && !target)) result = D3DERR_INVALIDCALL;
    else if (index > 0) result = target ? D3DERR_INVALIDCALL : D3D_OK;  // one target only
    else if (!(target->Data()->usage & D3DUSAGE_RENDERTARGET) || target->Data()->invalid ||
             !IsRenderTargetFormat(target->Data()->format))
        result = D3DERR_INVALIDCALL;
    else if (CheckFailure(Operation::SetRenderTarget, &result)) {
    } else {
        // A new target also resets the viewport to cover all of it, so a viewport set for the
        // previous target does not carry over.
        Assign(st.renderTarget, target);
        st.viewport = D3DVIEWPORT9{0, 0, target->Data()->width, target->Data()->height, 0.0f, 1.0f};
    }
    if (EventLogEnabled()) {
        Event e{EventKind::SetRenderTarget};
        e.object = surface;
        e.index = index;
        e.result = result;
        // The target's size and format are logged even when the call fails, for example for a
        // surface that is not a render target.
        if (target) {
            e.width = target->Data()->width;
            e.height = target->Data()->height;
            e.format = target->Data()->format;
        }
        LogEvent(e);
    }
    return result;
}

HRESULT Device::GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Indices 1 to 3 are valid slots that never hold a target, so they answer NOTFOUND. Higher
    // indices are invalid calls.
    if (index != 0) return index < 4 ? D3DERR_NOTFOUND : D3DERR_INVALIDCALL;
    if (!m_state->renderTarget) return D3DERR_NOTFOUND;
    m_state->renderTarget->AddRef();
    *surface = m_state->renderTarget;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport || !m_state->renderTarget) return D3DERR_INVALIDCALL;
    const SurfaceData* t = m_state->renderTarget->Data();
    // The sums are taken in 64 bits, so a huge X plus Width cannot wrap below the target size. For
    // example, X = 1 with Width = 0xFFFFFFFF would wrap to 0 in 32 bits.
    if (static_cast<uint64_t>(viewport->X) + viewport->Width > t->width ||
        static_cast<uint64_t>(viewport->Y) + viewport->Height > t->height || viewport->Width == 0 ||
        viewport->Height == 0)
        return D3DERR_INVALIDCALL;
    m_state->viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_state->viewport;
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    // Scenes do not nest. An injected BeginScene failure is checked only after the nesting check
    // and leaves the device outside a scene.
    if (m_state->inScene) return D3DERR_INVALIDCALL;
    HRESULT failure = D3D_OK;
    if (CheckFailure(Operation::BeginScene, &failure)) return failure;
    m_state->inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!m_state->inScene) return D3DERR_INVALIDCALL;
    m_state->inScene = false;
    return D3D_OK;
}

HRESULT Device::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float,
                      uint32_t) {
    DeviceState& st = *m_state;
    HRESULT result = D3D_OK;
    // Flags must be non-zero. Depth or stencil bits need an automatic depth-stencil buffer, but
    // only D3DCLEAR_TARGET actually writes pixels here.
    if ((count > 0 && !rects) || flags == 0) result = D3DERR_INVALIDCALL;
    else if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !st.params.EnableAutoDepthStencil)
        result = D3DERR_INVALIDCALL;
    else if (CheckFailure(Operation::Clear, &result)) {
    } else if (st.level == D3D_OK && (flags & D3DCLEAR_TARGET) && st.renderTarget) {
        SurfaceData* t = st.renderTarget->Data();
        const D3DVIEWPORT9& vp = st.viewport;
        RECT view{static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y), static_cast<int32_t>(vp.X + vp.Width),
                  static_cast<int32_t>(vp.Y + vp.Height)};
        // count 0 fills the whole viewport. Non-null rects with count 0 are ignored.
        if (count == 0 || !rects) {
            FillRect(*t, view, color);
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                // Each rectangle is clipped to the viewport. For example, (-10,-10,100,100) in a
                // 640x480 viewport at the origin clears (0,0,100,100).
                RECT r{std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top),
                       std::min(rects[i].x2, view.right), std::min(rects[i].y2, view.bottom)};
                FillRect(*t, r, color);
            }
        }
    }
    if (EventLogEnabled()) {
        Event e{EventKind::Clear};
        e.object = st.renderTarget;
        e.usage = flags;
        e.count = count;
        e.color = color;
        // Only the first rectangle fits in the event.
        if (count > 0 && rects) {
            e.hasRect = true;
            e.rect = RECT{rects[0].x1, rects[0].y1, rects[0].x2, rects[0].y2};
        }
        e.result = result;
        LogEvent(e);
    }
    return result;
}

// ---- States -------------------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    // Values are stored as given, without checking them. Only the state index is bounded.
    if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    m_state->renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) {
    if (state >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_state->renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    if (stage >= D3D9_TEXTURE_STAGES || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    m_state->stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) {
    if (stage >= D3D9_TEXTURE_STAGES || type >= D3DTSS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_state->stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    if (sampler >= D3D9_TEXTURE_STAGES || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    m_state->samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) {
    if (sampler >= D3D9_TEXTURE_STAGES || type >= D3DSAMP_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_state->samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3D9_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
    // A texture belonging to another device is refused. A null texture unbinds the stage and
    // releases the device's reference.
    if (texture && Impl(texture)->Owner() != this) return D3DERR_INVALIDCALL;
    Assign(m_state->textures[stage], Impl(texture));
    if (EventLogEnabled()) {
        Event e{EventKind::SetTexture};
        e.object = texture;
        e.index = stage;
        LogEvent(e);
    }
    return D3D_OK;
}

HRESULT Device::GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) {
    if (stage >= D3D9_TEXTURE_STAGES || !texture) return D3DERR_INVALIDCALL;
    *texture = m_state->textures[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offsetBytes,
                                uint32_t stride) {
    // Only stream 0 exists. A stride of 0 is stored but makes DrawPrimitive fail.
    if (stream != 0) return D3DERR_INVALIDCALL;
    // Binding takes a reference. Offset and stride are stored unchecked and validated against the
    // buffer size only when DrawPrimitive runs.
    if (buffer && Impl(buffer)->Owner() != this) return D3DERR_INVALIDCALL;
    Assign(m_state->stream, Impl(buffer));
    m_state->streamOffset = offsetBytes;
    m_state->streamStride = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(uint32_t stream, IDirect3DVertexBuffer9** buffer, uint32_t* offsetBytes,
                                uint32_t* stride) {
    if (stream != 0 || !buffer || !offsetBytes || !stride) return D3DERR_INVALIDCALL;
    *buffer = m_state->stream;
    if (*buffer) (*buffer)->AddRef();
    *offsetBytes = m_state->streamOffset;
    *stride = m_state->streamStride;
    return D3D_OK;
}

HRESULT Device::SetFVF(uint32_t fvf) {
    m_state->fvf = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(uint32_t* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = m_state->fvf;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    // Only the fixed-function pipeline exists, so the only accepted shader is null.
    return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    return D3D_OK;
}

// ---- Drawing -------------------------------------------------------------------------------

namespace {

// The most primitives one call may draw (the MaxPrimitiveCount of the caps).
constexpr uint32_t kMaxPrimitives = 0xFFFFF;

// Reads vertices of the layout `fvf` (XYZRHW, then DIFFUSE, then TEX1).
bool DecodeVertices(const uint8_t* data, uint32_t count, uint32_t stride, uint32_t fvf,
                    std::vector<RasterVertex>& out) {
    // Only pretransformed XYZRHW vertices are drawn. The 16 position bytes hold x, y, z and rhw,
    // and z and rhw are skipped.
    if ((fvf & D3DFVF_XYZRHW) == 0) return false;
    uint32_t offset = 16;
    // An offset of 0 means "absent", which is unambiguous because every attribute starts at 16 or
    // later.
    uint32_t colorAt = 0, uvAt = 0;
    if (fvf & D3DFVF_DIFFUSE) {
        colorAt = offset;
        offset += 4;
    }
    // Specular takes up 4 bytes but is never read.
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    if (fvf & D3DFVF_TEX1) {
        uvAt = offset;
        offset += 8;
    }
    // For example, XYZRHW|DIFFUSE|TEX1 puts the colour at 16 and u,v at 20, so the stride must be
    // at least 28 bytes.
    if (stride < offset) return false;
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* v = data + static_cast<size_t>(i) * stride;
        RasterVertex& r = out[i];
        std::memcpy(&r.x, v, 4);
        std::memcpy(&r.y, v + 4, 4);
        // Vertices without a diffuse colour are drawn opaque white, and vertices without texture
        // coordinates get u = v = 0.
        r.color = 0xFFFFFFFFu;
        if (colorAt) std::memcpy(&r.color, v + colorAt, 4);
        r.u = r.v = 0.0f;
        if (uvAt) {
            std::memcpy(&r.u, v + uvAt, 4);
            std::memcpy(&r.v, v + uvAt + 4, 4);
        }
    }
    return true;
}

uint32_t VertexCount(D3DPRIMITIVETYPE type, uint32_t primitives) {
    // The cap keeps primitives * 3 far from overflow: 0xFFFFF * 3 = 3145725. Any larger request
    // gives 0 vertices, which callers reject.
    if (primitives > kMaxPrimitives) return 0;
    switch (type) {
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    // Strips and fans share vertices, so two triangles need 4 vertices. Points and lines give 0
    // and are refused by the callers.
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

void DrawList(DrawContext& ctx, D3DPRIMITIVETYPE type, const std::vector<RasterVertex>& v, uint32_t primitives) {
    for (uint32_t i = 0; i < primitives; ++i) {
        switch (type) {
        case D3DPT_TRIANGLELIST: DrawTriangle(ctx, v[3 * i], v[3 * i + 1], v[3 * i + 2]); break;
        case D3DPT_TRIANGLESTRIP:
            // Odd strip triangles swap their first two vertices so that every triangle keeps the
            // same winding. For example, triangle 1 is drawn as v2, v1, v3.
            if (i & 1) DrawTriangle(ctx, v[i + 1], v[i], v[i + 2]);
            else DrawTriangle(ctx, v[i], v[i + 1], v[i + 2]);
            break;
        // Only fans reach the default branch, because VertexCount has already turned away every
        // other type. Each fan triangle pivots on vertex 0.
        default: DrawTriangle(ctx, v[0], v[i + 1], v[i + 2]); break;
        }
    }
}

void LogDraw(EventKind kind, const void* object, D3DPRIMITIVETYPE type, uint32_t count, HRESULT result,
             const RECT* rect = nullptr, D3DCOLOR color = 0) {
    if (!EventLogEnabled()) return;
    Event e{kind};
    e.object = object;
    e.primitive = type;
    e.count = count;
    e.result = result;
    e.color = color;
    if (rect) {
        e.hasRect = true;
        e.rect = *rect;
    }
    LogEvent(e);
}

}  // namespace

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
    DeviceState& st = *m_state;
    HRESULT result = D3D_OK;
    uint32_t vertices = VertexCount(type, primitiveCount);
    std::vector<RasterVertex> v;
    if (vertices == 0 || primitiveCount == 0 || !st.stream || st.streamStride == 0) {
        result = D3DERR_INVALIDCALL;
    } else {
        // Byte range of the vertices read, in 64 bits. For example, offset 0, start vertex 2,
        // stride 28 and 2 list triangles (6 vertices) read bytes 56 up to 56 + 5*28 + 28 = 224,
        // which must fit within the buffer.
        uint64_t first = st.streamOffset + static_cast<uint64_t>(startVertex) * st.streamStride;
        uint64_t end = first + static_cast<uint64_t>(vertices - 1) * st.streamStride + st.streamStride;
        if (end > st.stream->Size()) result = D3DERR_INVALIDCALL;
        else if (CheckFailure(Operation::DrawPrimitive, &result)) {
        } else if (st.level == D3D_OK) {
            if (!DecodeVertices(st.stream->Bytes() + first, vertices, st.streamStride, st.fvf, v)) {
                result = D3DERR_INVALIDCALL;
            } else {
                DrawContext ctx;
                // When PrepareDraw declines, nothing is drawn and the call still succeeds.
                if (PrepareDraw(st, false, nullptr, ctx)) DrawList(ctx, type, v, primitiveCount);
            }
        }
    }
    LogDraw(EventKind::DrawPrimitive, this, type, primitiveCount, result);
    return result;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* data,
                                uint32_t stride) {
    DeviceState& st = *m_state;
    HRESULT result = D3D_OK;
    uint32_t vertices = VertexCount(type, primitiveCount);
    std::vector<RasterVertex> v;
    if (vertices == 0 || primitiveCount == 0 || !data || stride == 0) result = D3DERR_INVALIDCALL;
    else if (CheckFailure(Operation::DrawPrimitive, &result)) {
    } else if (st.level == D3D_OK) {
        if (!DecodeVertices(static_cast<const uint8_t*>(data), vertices, stride, st.fvf, v)) {
            result = D3DERR_INVALIDCALL;
        } else {
            DrawContext ctx;
            if (PrepareDraw(st, false, nullptr, ctx)) DrawList(ctx, type, v, primitiveCount);
        }
    }
    // As on the platform, the stream binding is gone after a user-pointer draw.
    Assign(st.stream, static_cast<VertexBuffer*>(nullptr));
    st.streamOffset = st.streamStride = 0;
    LogDraw(EventKind::DrawPrimitive, this, type, primitiveCount, result);
    return result;
}

HRESULT Device::DrawSpriteQuad(IDirect3DTexture9* texture, const RECT* sourceRect,
                               const D3D9SpriteTransform& t, D3DCOLOR color) {
    DeviceState& st = *m_state;
    HRESULT result = D3D_OK;
    RECT src{0, 0, 0, 0};
    // The source rectangle is worked out before validation so that the log always records it. With
    // no texture and no rectangle it stays empty, and nothing is drawn.
    if (texture) {
        const SurfaceData* d = Impl(texture)->Level()->Data();
        src = sourceRect ? *sourceRect
                         : RECT{0, 0, static_cast<int32_t>(d->width), static_cast<int32_t>(d->height)};
    } else if (sourceRect) {
        src = *sourceRect;
    }
    if (texture && Impl(texture)->Owner() != this) result = D3DERR_INVALIDCALL;
    else if (CheckFailure(Operation::DrawPrimitive, &result)) {
    } else if (st.level == D3D_OK && src.right != src.left && src.bottom != src.top) {
        DrawContext ctx;
        if (PrepareDraw(st, true, texture, ctx)) {
            const SurfaceData* d = texture ? Impl(texture)->Level()->Data() : nullptr;
            // A source with right < left or bottom < top fails this test and goes through the
            // triangle path, where its negative width or height flips the quad.
            bool inside = d && src.left >= 0 && src.top >= 0 && src.right > src.left && src.bottom > src.top &&
                          src.right <= static_cast<int32_t>(d->width) && src.bottom <= static_cast<int32_t>(d->height);
            bool stage1Texture = ctx.stages > 1 && ctx.stage[1].usesTexture && ctx.stage[1].texture.texels;
            bool identity = t.m11 == 1.0f && t.m22 == 1.0f && t.m12 == 0.0f && t.m21 == 0.0f;
            // The translation must be whole pixels and stay under 1e7, so the int conversions
            // below stay in range. An offset of 10.5 takes the triangle path.
            bool whole = std::nearbyint(t.dx) == t.dx && std::nearbyint(t.dy) == t.dy &&
                         std::fabs(t.dx) < 1e7f && std::fabs(t.dy) < 1e7f;
            // The unscaled blit needs a texture, a source inside it, no texture sampled on stage
            // 1, an identity matrix and a whole-pixel offset.
            if (inside && !stage1Texture && identity && whole) {
                DrawBlit(ctx, src, static_cast<int>(t.dx), static_cast<int>(t.dy), color);
                st.stats.spriteBlits++;
            } else {
                float w = static_cast<float>(src.right - src.left), h = static_cast<float>(src.bottom - src.top);
                // Without a texture, u and v are not divided down, because the divisor is 1.
                float tw = d ? static_cast<float>(d->width) : 1.0f, th = d ? static_cast<float>(d->height) : 1.0f;
                RasterVertex v[4];
                // Corner order is top-left, top-right, bottom-left, bottom-right. For example,
                // with source (16,0,48,32) on a 64x64 texture and dx 10.5, corner 1 lands at x =
                // 32 + 10.5 - 0.5 = 42 with u = (16 + 32) / 64 = 0.75.
                const float ls[4] = {0, w, 0, w}, lt[4] = {0, 0, h, h};
                for (int i = 0; i < 4; ++i) {
                    // Screen points are pixel corners; pixel centres sit half a pixel in.
                    v[i].x = ls[i] * t.m11 + lt[i] * t.m21 + t.dx - 0.5f;
                    v[i].y = ls[i] * t.m12 + lt[i] * t.m22 + t.dy - 0.5f;
                    v[i].color = color;
                    v[i].u = (static_cast<float>(src.left) + ls[i]) / tw;
                    v[i].v = (static_cast<float>(src.top) + lt[i]) / th;
                }
                // The two triangles (0,1,2) and (2,1,3) cover the quad.
                DrawTriangle(ctx, v[0], v[1], v[2]);
                DrawTriangle(ctx, v[2], v[1], v[3]);
                st.stats.spriteQuads++;
            }
        }
    }
    // Logged as a two-triangle strip whatever path was taken. The object is the texture, not the
    // device.
    LogDraw(EventKind::DrawSprite, texture, D3DPT_TRIANGLESTRIP, 2, result, &src, color);
    return result;
}

HRESULT Device::DrawTexturedQuad(IDirect3DTexture9* texture, const D3D9ScreenVertex vertices[4]) {
    DeviceState& st = *m_state;
    HRESULT result = D3D_OK;
    // The vertices are screen positions used as given, with no half-pixel shift. A null texture is
    // allowed.
    if (!vertices || (texture && Impl(texture)->Owner() != this)) result = D3DERR_INVALIDCALL;
    else if (CheckFailure(Operation::DrawPrimitive, &result)) {
    } else if (st.level == D3D_OK) {
        DrawContext ctx;
        if (PrepareDraw(st, true, texture, ctx)) {
            RasterVertex v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = RasterVertex{vertices[i].x, vertices[i].y, vertices[i].color, vertices[i].u, vertices[i].v};
            DrawTriangle(ctx, v[0], v[1], v[2]);
            DrawTriangle(ctx, v[2], v[1], v[3]);
            st.stats.spriteQuads++;
        }
    }
    LogDraw(EventKind::DrawSprite, texture, D3DPT_TRIANGLESTRIP, 2, result);
    return result;
}

// ---- Hooks that need the device -----------------------------------------------------------------

void SetCooperativeLevel(IDirect3DDevice9* device, HRESULT level) {
    if (!device) return;
    // Setting a level also drops any pending script, so TestCooperativeLevel keeps answering this
    // level.
    Impl(device)->State()->level = level;
    Impl(device)->State()->levelScript.clear();
}

HRESULT GetCooperativeLevel(IDirect3DDevice9* device) {
    return device ? Impl(device)->State()->level : D3DERR_INVALIDCALL;
}

void ScriptCooperativeLevel(IDirect3DDevice9* device, std::vector<HRESULT> levels) {
    if (!device) return;
    // The script does not change the current level. Each TestCooperativeLevel call applies the
    // next entry.
    Impl(device)->State()->levelScript.assign(levels.begin(), levels.end());
}

void FailResets(IDirect3DDevice9* device, int count, HRESULT result) {
    if (!device) return;
    // Negative counts become 0. Each Reset of this device uses up one count before injected Reset
    // failures are consulted.
    Impl(device)->State()->failResets = std::max(0, count);
    Impl(device)->State()->failResetResult = result;
}

// These queries return raw pointers without AddRef. With a null device or an index out of range
// they answer null, zero or default values.
IDirect3DBaseTexture9* BoundTexture(IDirect3DDevice9* device, uint32_t stage) {
    return device && stage < D3D9_TEXTURE_STAGES ? Impl(device)->State()->textures[stage] : nullptr;
}

IDirect3DSurface9* CurrentRenderTarget(IDirect3DDevice9* device) {
    return device ? Impl(device)->State()->renderTarget : nullptr;
}

IDirect3DSurface9* CurrentBackBuffer(IDirect3DDevice9* device) {
    return device ? Impl(device)->State()->backBuffer : nullptr;
}

D3DVIEWPORT9 CurrentViewport(IDirect3DDevice9* device) {
    return device ? Impl(device)->State()->viewport : D3DVIEWPORT9{};
}

uint32_t RenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state) {
    return device && state < D3DRS_COUNT ? Impl(device)->State()->renderStates[state] : 0;
}

uint32_t TextureStageState(IDirect3DDevice9* device, uint32_t stage, D3DTEXTURESTAGESTATETYPE type) {
    return device && stage < D3D9_TEXTURE_STAGES && type < D3DTSS_COUNT
               ? Impl(device)->State()->stageStates[stage][type]
               : 0;
}

uint32_t SamplerState(IDirect3DDevice9* device, uint32_t sampler, D3DSAMPLERSTATETYPE type) {
    return device && sampler < D3D9_TEXTURE_STAGES && type < D3DSAMP_COUNT
               ? Impl(device)->State()->samplerStates[sampler][type]
               : 0;
}

D3DPRESENT_PARAMETERS PresentParameters(IDirect3DDevice9* device) {
    return device ? Impl(device)->State()->params : D3DPRESENT_PARAMETERS{};
}

uint32_t CurrentFVF(IDirect3DDevice9* device) { return device ? Impl(device)->State()->fvf : 0; }
bool InScene(IDirect3DDevice9* device) { return device && Impl(device)->State()->inScene; }
uint32_t BehaviorFlags(IDirect3DDevice9* device) { return device ? Impl(device)->State()->behavior : 0; }
// A null device reports D3DDEVTYPE_HAL.
D3DDEVTYPE DeviceType(IDirect3DDevice9* device) { return device ? Impl(device)->State()->deviceType : D3DDEVTYPE_HAL; }
DrawStats GetDrawStats(IDirect3DDevice9* device) { return device ? Impl(device)->State()->stats : DrawStats{}; }

}  // namespace platform::d3d9
