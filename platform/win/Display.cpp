// The display model: a desktop mode, a fixed list of modes and mode changes
// answered by a configurable rule, each request recorded.
#include <deque>
#include <mutex>

#include "platform/win/Window.h"

namespace platform {

namespace {

// Cap on kept change records; past 4,096 the oldest one is dropped.
constexpr size_t kMaxRecords = 4096;

// All display state, always used under g_mutex: config holds the desktop mode and mode list,
// current the mode in effect, queued the results handed out before the handler, and records one
// entry per change call.
struct DisplayState {
    platform::DisplayConfig config;
    platform::DisplayMode current;
    platform::DesktopFormat format = platform::DesktopFormat::X8R8G8B8;
    platform::DisplayChangeHandler handler;
    std::deque<int32_t> queued;
    std::deque<platform::DisplayChangeRecord> records;
};

std::mutex g_mutex;

platform::DisplayConfig DefaultConfig() {
    platform::DisplayConfig config;
    config.modes = platform::DefaultDisplayModes();
    return config;
}

// Used by first use, SetDisplayConfig and ResetDisplay: an empty mode list falls back to the
// defaults, a negative task bar height becomes 0, current and format start from the config, and
// handler, queued results and records are cleared.
void Apply(DisplayState& state, const platform::DisplayConfig& config) {
    state.config = config;
    if (state.config.modes.empty()) state.config.modes = platform::DefaultDisplayModes();
    if (state.config.taskBarHeight < 0) state.config.taskBarHeight = 0;
    state.current = state.config.desktop;
    state.format = state.config.format;
    state.handler = nullptr;
    state.queued.clear();
    state.records.clear();
}

DisplayState& State() {
    // Allocated once on first call and never freed; function-local static initialisation runs the
    // lambda exactly once even with concurrent callers.
    static DisplayState* state = [] {
        auto* s = new DisplayState;  // lives for the whole process
        Apply(*s, DefaultConfig());
        return s;
    }();
    return *state;
}

// The structure is zeroed first so fields not set here read as 0; dmFields names only the four
// values filled.
void Fill(DEVMODEA* out, const platform::DisplayMode& mode) {
    *out = DEVMODEA{};
    out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    out->dmBitsPerPel = static_cast<uint32_t>(mode.bitsPerPixel);
    out->dmPelsWidth = static_cast<uint32_t>(mode.width);
    out->dmPelsHeight = static_cast<uint32_t>(mode.height);
    out->dmDisplayFrequency = static_cast<uint32_t>(mode.refreshRate);
}

// Refuses modes no display takes: depth 8, 16, 24 or 32, sides 1..32768 and refresh 0..1000.
bool Plausible(const platform::DisplayMode& mode) {
    constexpr int kLimit = 32768;
    bool bitsOk = mode.bitsPerPixel == 8 || mode.bitsPerPixel == 16 || mode.bitsPerPixel == 24 ||
                  mode.bitsPerPixel == 32;
    return bitsOk && mode.width > 0 && mode.height > 0 && mode.width <= kLimit && mode.height <= kLimit &&
           mode.refreshRate >= 0 && mode.refreshRate <= 1000;
}

// A requested refresh of 0 matches any listed rate, e.g. {32, 800, 600, 0} matches the default
// {32, 800, 600, 60}; depth, width and height must match exactly.
bool Listed(const DisplayState& state, const platform::DisplayMode& mode) {
    for (const auto& m : state.config.modes) {
        if (m.bitsPerPixel == mode.bitsPerPixel && m.width == mode.width && m.height == mode.height &&
            (mode.refreshRate == 0 || m.refreshRate == mode.refreshRate))
            return true;
    }
    return false;
}

// Values above INT_MAX become -1, e.g. 0x80000000 gives -1, which Plausible then refuses.
int ToInt(uint32_t v) { return v > 0x7FFFFFFFu ? -1 : static_cast<int>(v); }

}  // namespace

bool EnumDisplaySettingsA(const char* device, uint32_t modeNumber, DEVMODEA* mode) {
    // Only the default device (null name) is known, and an output structure is required.
    if (device != nullptr || mode == nullptr) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    DisplayState& state = State();
    // ENUM_CURRENT_SETTINGS reports the mode in effect after changes, ENUM_REGISTRY_SETTINGS the
    // configured desktop mode.
    if (modeNumber == ENUM_CURRENT_SETTINGS) {
        Fill(mode, state.current);
        return true;
    }
    if (modeNumber == ENUM_REGISTRY_SETTINGS) {
        Fill(mode, state.config.desktop);
        return true;
    }
    // Other numbers index the mode list: with the 28 default modes, 0..27 fill a mode and 28
    // returns false, which ends an enumeration.
    if (modeNumber >= state.config.modes.size()) return false;
    Fill(mode, state.config.modes[modeNumber]);
    return true;
}

int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t flags) {
    // The result comes from a queued result if any, else from the handler, else from the built-in
    // rule below.
    platform::DisplayChangeRecord record;
    record.flags = flags;
    platform::DisplayChangeHandler handler;
    bool haveQueued = false;
    int32_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        DisplayState& state = State();
        // A null mode restores the configured desktop mode and is recorded with all four fields.
        if (mode == nullptr) {
            record.restore = true;
            record.requested = state.config.desktop;
            record.fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
        } else {
            // Fields not named keep the current mode's values, so a request naming only width and
            // height keeps the current depth and refresh.
            record.requested = state.current;
            uint32_t fields = mode->dmFields;
            if (fields == 0) {
                // No field named: take every field that has a value.
                if (mode->dmBitsPerPel) fields |= DM_BITSPERPEL;
                if (mode->dmPelsWidth) fields |= DM_PELSWIDTH;
                if (mode->dmPelsHeight) fields |= DM_PELSHEIGHT;
                if (mode->dmDisplayFrequency) fields |= DM_DISPLAYFREQUENCY;
            }
            record.fields = fields;
            if (fields & DM_BITSPERPEL) record.requested.bitsPerPixel = ToInt(mode->dmBitsPerPel);
            if (fields & DM_PELSWIDTH) record.requested.width = ToInt(mode->dmPelsWidth);
            if (fields & DM_PELSHEIGHT) record.requested.height = ToInt(mode->dmPelsHeight);
            if (fields & DM_DISPLAYFREQUENCY) record.requested.refreshRate = ToInt(mode->dmDisplayFrequency);
        }
        // Queued results are used first in, first out, one per call; while any remain the handler
        // is not asked.
        if (!state.queued.empty()) {
            haveQueued = true;
            queued = state.queued.front();
            state.queued.pop_front();
        } else {
            handler = state.handler;
        }
        // Built-in rule: an implausible mode fails; a restore or a listed mode succeeds; anything
        // else is BADMODE.
        if (!haveQueued && !handler) {
            if (!Plausible(record.requested))
                record.result = DISP_CHANGE_BADMODE;
            else if (record.restore || Listed(state, record.requested))
                record.result = DISP_CHANGE_SUCCESSFUL;
            else
                record.result = DISP_CHANGE_BADMODE;
        }
    }
    // The handler runs without the lock so that it may look at the display.
    if (haveQueued)
        record.result = queued;
    else if (handler)
        record.result = handler(record.requested, flags);
    // Success from a queued result or the handler still becomes BADMODE for an implausible mode,
    // so current never takes such a value.
    if (record.result == DISP_CHANGE_SUCCESSFUL && !Plausible(record.requested)) record.result = DISP_CHANGE_BADMODE;

    // The lock is taken again for the update, since other calls may have run while the handler
    // did.
    std::lock_guard<std::mutex> lock(g_mutex);
    DisplayState& state = State();
    // CDS_TEST only checks: it is recorded but current stays. A refresh of 0 keeps the current
    // rate; depths 16 and 32 set the desktop format, while 8 and 24 leave it as it was.
    if (record.result == DISP_CHANGE_SUCCESSFUL && !(flags & CDS_TEST)) {
        if (record.requested.refreshRate == 0) record.requested.refreshRate = state.current.refreshRate;
        state.current = record.requested;
        if (state.current.bitsPerPixel == 16) state.format = platform::DesktopFormat::R5G6B5;
        if (state.current.bitsPerPixel == 32) state.format = platform::DesktopFormat::X8R8G8B8;
    }
    // Every call is recorded, failures and tests included.
    state.records.push_back(record);
    if (state.records.size() > kMaxRecords) state.records.pop_front();
    return record.result;
}

// Metrics follow the current mode; indices not handled here return 0.
int GetSystemMetrics(int index) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const DisplayState& state = State();
    switch (index) {
        case SM_CXSCREEN: return state.current.width;
        case SM_CYSCREEN: return state.current.height;
        case SM_CXFULLSCREEN: return state.current.width;
        case SM_CYFULLSCREEN: {
            int h = state.current.height - kWindowCaption - state.config.taskBarHeight;
            // Full-screen height is the screen height less caption and task bar, floored at 0.
            return h > 0 ? h : 0;
        }
        case SM_CXFRAME:
        case SM_CYFRAME: return kWindowBorder + kWindowSizingFrame;
        case SM_CYCAPTION: return kWindowCaption;
        default: return 0;
    }
}

// Fourteen sizes at 32 bits, then the same fourteen at 16 bits, all at 60 Hz: 28 modes in this
// order, which fixes the mode numbers EnumDisplaySettingsA gives out.
std::vector<DisplayMode> DefaultDisplayModes() {
    static const int kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                    {1280, 768},  {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},
                                    {1440, 900},  {1600, 900},  {1680, 1050}, {1920, 1080}};
    std::vector<DisplayMode> modes;
    for (int bits : {32, 16})
        for (const auto& s : kSizes) modes.push_back(DisplayMode{bits, s[0], s[1], 60});
    return modes;
}

// Through Apply this also resets current to the new desktop mode and clears handler, queued
// results and records.
void SetDisplayConfig(const DisplayConfig& config) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Apply(State(), config);
}

DisplayConfig GetDisplayConfig() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return State().config;
}

void ResetDisplay() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Apply(State(), DefaultConfig());
}

DisplayMode GetDesktopMode() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return State().current;
}

DesktopFormat GetDesktopFormat() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return State().format;
}

// A later successful change to 16 or 32 bits overwrites this format.
void SetDesktopFormat(DesktopFormat format) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State().format = format;
}

void SetDisplayChangeHandler(DisplayChangeHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State().handler = std::move(handler);
}

// New results go after any still queued.
void QueueDisplayChangeResults(std::vector<int32_t> results) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int32_t r : results) State().queued.push_back(r);
}

std::vector<DisplayChangeRecord> GetDisplayChangeRecords() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied out under the lock, oldest first.
    return {State().records.begin(), State().records.end()};
}

void ClearDisplayChangeRecords() {
    std::lock_guard<std::mutex> lock(g_mutex);
    State().records.clear();
}

}  // namespace platform
