// The Direct3D object, reference counting and the process-wide configuration
// behind the test hooks (adapter, caps, format table, failure injection,
// event log, live-object counts).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/d3d9/Internal.h"
#include "platform/win/Window.h"

namespace platform::d3d9 {
namespace {

struct FailurePlan {
    int skip = 0;
    int count = 0;
    HRESULT result = D3DERR_INVALIDCALL;
};

// One plan slot per Operation value, sized on the assumption that Clear is the last enumerator, so
// that every Operation cast to int indexes `failures` below.
constexpr int kOperations = static_cast<int>(Operation::Clear) + 1;

// Every format in the first list is supported for plain use on any adapter format, since
// D3DFMT_UNKNOWN matches any. The three formats in the second list are also supported as render
// targets. FormatSupported reads the table from the newest rule back, so rules added later by
// SetFormatSupport override these.
std::vector<FormatRule> DefaultFormats() {
    std::vector<FormatRule> rules;
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_DXT1, D3DFMT_DXT3,
                        D3DFMT_DXT5})
        rules.push_back({D3DFMT_UNKNOWN, f, 0, true});
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        rules.push_back({D3DFMT_UNKNOWN, f, D3DUSAGE_RENDERTARGET, true});
    return rules;
}

struct Globals {
    std::mutex mutex;  // the configuration may be set from a test thread
    AdapterConfig adapter;
    std::vector<FormatRule> formats = DefaultFormats();
    // Pairs of (device type, vertex-processing flags) whose CreateDevice attempts fail.
    // SetCreateDeviceFails keeps each pair at most once.
    std::vector<std::pair<D3DDEVTYPE, uint32_t>> failingAttempts;
    bool strictReset = false;
    PresentSink presentSink;
    FailurePlan failures[kOperations];
    std::atomic<bool> logEnabled{false};
    std::vector<Event> events;
    // Indexed by ObjectKind, then pool. Pools outside 0..3, such as the -1 the Direct3D object
    // passes, go in column 4.
    int live[5][5] = {};  // kind x (pool 0..3, 4 = none)
    // FailOperation, CheckFailure and the two resets keep this equal to the number of plans whose
    // count is above zero. That lets CheckFailure return without taking the mutex when it is zero.
    std::atomic<int> armedFailures{0};  // plans with calls left to fail: the fast check
};

// The function-local static creates one Globals on the first call. Hooks called during other
// static initialisation therefore still find a constructed object.
Globals& G() {
    static Globals* globals = new Globals();  // never destroyed: objects may outlive static destruction
    return *globals;
}

}  // namespace

// GetDeviceCaps overwrites DeviceType and AdapterOrdinal on every copy it hands out, so the
// DeviceType set here only shows through GetAdapterConfig.
D3DCAPS9 AdapterConfig::DefaultCaps() {
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER;
    caps.SrcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                        D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
    caps.DestBlendCaps = caps.SrcBlendCaps;
    caps.AlphaCmpCaps = 0xFF;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE;
    caps.MaxTextureBlendStages = 2;
    caps.MaxSimultaneousTextures = 2;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    return caps;
}

void SetAdapterConfig(const AdapterConfig& config) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().adapter = config;
}

AdapterConfig GetAdapterConfig() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().adapter;
}

// Only the render-target bit of usage is kept, matching the masking in FormatSupported, so other
// usage flags never make a rule unmatched. Rules are appended rather than replaced, and the newest
// matching rule decides.
void SetFormatSupport(D3DFORMAT adapterFormat, D3DFORMAT format, uint32_t usage, bool supported) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().formats.push_back({adapterFormat, format, usage & D3DUSAGE_RENDERTARGET, supported});
}

// Any existing entry for the pair is removed first. Calling with fails=true twice leaves one
// entry, and fails=false always clears it.
void SetCreateDeviceFails(D3DDEVTYPE deviceType, uint32_t vertexProcessing, bool fails) {
    std::lock_guard<std::mutex> lock(G().mutex);
    auto& list = G().failingAttempts;
    auto key = std::make_pair(deviceType, vertexProcessing);
    list.erase(std::remove(list.begin(), list.end(), key), list.end());
    if (fails) list.push_back(key);
}

void SetStrictReset(bool strict) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().strictReset = strict;
}

void SetPresentSink(PresentSink sink) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().presentSink = std::move(sink);
}

// Puts every hook back to its start value, including the recorded events. The live-object counts
// in `live` are left as they are.
void ResetD3D9Hooks() {
    std::lock_guard<std::mutex> lock(G().mutex);
    Globals& g = G();
    g.adapter = AdapterConfig();
    g.formats = DefaultFormats();
    g.failingAttempts.clear();
    g.strictReset = false;
    g.presentSink = nullptr;
    for (auto& f : g.failures) f = FailurePlan();
    g.armedFailures = 0;
    g.logEnabled = false;
    g.events.clear();
}

// Replaces the operation's plan. armedFailures drops by one for the old plan and rises by one for
// the new plan, each only if its count is positive. Negative skip or count clamp to 0, and a count
// of 0 leaves the operation disarmed.
void FailOperation(Operation operation, int skip, int count, HRESULT result) {
    std::lock_guard<std::mutex> lock(G().mutex);
    FailurePlan& plan = G().failures[static_cast<int>(operation)];
    if (plan.count > 0) --G().armedFailures;
    plan = FailurePlan{std::max(0, skip), std::max(0, count), result};
    if (plan.count > 0) ++G().armedFailures;
}

void ClearFailures() {
    std::lock_guard<std::mutex> lock(G().mutex);
    for (auto& f : G().failures) f = FailurePlan();
    G().armedFailures = 0;
}

// Operations call this before doing their work. It answers true when this call should fail and, if
// `result` is non-null, stores the plan's code there. Skips are used up before failures. Example:
// skip 1, count 2 gives call 1 passing, calls 2 and 3 failing, and call 4 passing, because the
// plan disarms when count reaches 0.
bool CheckFailure(Operation operation, HRESULT* result) {
    if (G().armedFailures.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    FailurePlan& plan = G().failures[static_cast<int>(operation)];
    if (plan.count <= 0) return false;
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    if (--plan.count == 0) --G().armedFailures;
    if (result) *result = plan.result;
    return true;
}

// The first rule from the newest back whose format and render-target bit are equal and whose
// adapter format is UNKNOWN or equal decides; with no match the answer is unsupported. Example:
// the defaults plus SetFormatSupport(X8R8G8B8, DXT1, 0, false) refuse DXT1 on X8R8G8B8, but R5G6B5
// still accepts it through the older wildcard rule.
bool FormatSupported(D3DFORMAT adapterFormat, D3DFORMAT format, uint32_t usage) {
    std::lock_guard<std::mutex> lock(G().mutex);
    usage &= D3DUSAGE_RENDERTARGET;
    const auto& rules = G().formats;
    for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
        if (it->format != format || it->usage != usage) continue;
        if (it->adapterFormat != D3DFMT_UNKNOWN && it->adapterFormat != adapterFormat) continue;
        return it->supported;
    }
    return false;
}

// Only the three vertex-processing bits of the behaviour flags take part, so other create flags
// never change the answer. The masked value must equal a stored value exactly.
bool CreateDeviceAttemptFails(D3DDEVTYPE deviceType, uint32_t behavior) {
    std::lock_guard<std::mutex> lock(G().mutex);
    uint32_t vp = behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                              D3DCREATE_MIXED_VERTEXPROCESSING);
    for (const auto& k : G().failingAttempts)
        if (k.first == deviceType && k.second == vp) return true;
    return false;
}

bool StrictReset() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().strictReset;
}

// The lock is released before the desktop is queried. When following the desktop, an R5G6B5
// desktop reports D3DFMT_R5G6B5, any other desktop format reports X8R8G8B8, and negative sizes or
// rates read as 0.
D3DDISPLAYMODE AdapterDisplayMode() {
    {
        std::lock_guard<std::mutex> lock(G().mutex);
        if (!G().adapter.followDisplayModel) return G().adapter.displayMode;
    }
    DisplayMode desktop = GetDesktopMode();
    D3DFORMAT format = GetDesktopFormat() == DesktopFormat::R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3DDISPLAYMODE{static_cast<uint32_t>(std::max(desktop.width, 0)),
                          static_cast<uint32_t>(std::max(desktop.height, 0)),
                          static_cast<uint32_t>(std::max(desktop.refreshRate, 0)), format};
}

// The sink is copied under the lock and called after it is released, so a sink may call these
// hooks again without deadlocking. With no sink set, the image goes to PresentImage.
bool SendPresent(HWND window, const void* pixels, int width, int height, int pitchBytes, const RECT* sourceRect,
                 const RECT* destRect) {
    PresentSink sink;
    {
        std::lock_guard<std::mutex> lock(G().mutex);
        sink = G().presentSink;
    }
    if (sink) return sink(window, pixels, width, height, pitchBytes, sourceRect, destRect);
    return PresentImage(window, pixels, width, height, pitchBytes, sourceRect, destRect);
}

void EnableEventLog(bool enable) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().logEnabled = enable;
}

// Reads the atomic without the lock, as a cheap check before building an Event. LogEvent checks
// the flag again under the lock.
bool EventLogEnabled() { return G().logEnabled; }

void LogEvent(const Event& event) {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (G().logEnabled) G().events.push_back(event);
}

std::vector<Event> GetEvents() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().events;
}

std::vector<Event> GetEvents(EventKind kind) {
    std::lock_guard<std::mutex> lock(G().mutex);
    std::vector<Event> out;
    for (const auto& e : G().events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

void ClearEvents() {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().events.clear();
}

// The Direct3D object passes +1 from its constructor and -1 from its destructor. Any pool outside
// 0..3 is counted in column 4.
void CountObject(ObjectKind kind, int pool, int delta) {
    std::lock_guard<std::mutex> lock(G().mutex);
    int p = (pool >= 0 && pool <= 3) ? pool : 4;
    G().live[static_cast<int>(kind)][p] += delta;
}

int LiveObjects(ObjectKind kind, int pool) {
    std::lock_guard<std::mutex> lock(G().mutex);
    const int* row = G().live[static_cast<int>(kind)];
    // A pool of 0..4 reads one column, with 4 holding objects without a pool. Any other value,
    // such as -1, sums all five columns.
    if (pool >= 0 && pool <= 4) return row[pool];
    int sum = 0;
    for (int i = 0; i < 5; ++i) sum += row[i];
    return sum;
}

// ---- The Direct3D object ------------------------------------------------------------

Direct3D::Direct3D() { CountObject(ObjectKind::Direct3D, -1, 1); }
Direct3D::~Direct3D() { CountObject(ObjectKind::Direct3D, -1, -1); }

// A single adapter with ordinal 0; each adapter method below refuses any other ordinal.
uint32_t Direct3D::GetAdapterCount() { return 1; }

HRESULT Direct3D::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = AdapterDisplayMode();
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, uint32_t usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // Only the X8R8G8B8 and R5G6B5 adapter formats, and only texture or surface resources, can
    // pass. The device type is ignored, and the format table decides the rest.
    if (adapterFormat != D3DFMT_X8R8G8B8 && adapterFormat != D3DFMT_R5G6B5) return D3DERR_NOTAVAILABLE;
    if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
    return FormatSupported(adapterFormat, checkFormat, usage) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
    AdapterConfig config = GetAdapterConfig();
    // Clearing the structure first leaves every field this method does not set at zero.
    std::memset(identifier, 0, sizeof(*identifier));
    // Copies at most size - 1 bytes and always writes the terminator. A string longer than its
    // array is cut so it fills the array minus one byte.
    auto copy = [](char* out, size_t size, const std::string& text) {
        size_t n = std::min(size - 1, text.size());
        std::memcpy(out, text.data(), n);
        out[n] = 0;
    };
    copy(identifier->Driver, sizeof(identifier->Driver), config.driver);
    copy(identifier->Description, sizeof(identifier->Description), config.description);
    copy(identifier->DeviceName, sizeof(identifier->DeviceName), config.deviceName);
    identifier->VendorId = config.vendorId;
    identifier->DeviceId = config.deviceId;
    return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    *caps = GetAdapterConfig().caps;
    // The shared caps are stamped with the requested device type and ordinal, so a D3DDEVTYPE_REF
    // query reports REF.
    caps->DeviceType = deviceType;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

}  // namespace platform::d3d9

namespace platform {

// Returns null for a mismatched SDK version or an injected CreateDirect3D failure; the injected
// result code is dropped, since null is the only error signal here. A new object starts with a
// count of 1 that belongs to the caller.
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (d3d9::CheckFailure(d3d9::Operation::CreateDirect3D, nullptr)) return nullptr;
    return new d3d9::Direct3D();
}

}  // namespace platform
