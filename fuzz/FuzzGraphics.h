// The real graphics object on the software device, made once for the whole
// run of a target that draws or uploads: a small back buffer, so that
// drawings covering the screen stay cheap. It and its host live until the
// process ends and are never destroyed, so no order of destruction at exit
// between them and a target's own objects can matter.
#pragma once

#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/GraphicD3D.h"
#include "testing/FakeHost.h"
#include "testing/GraphicsSetup.h"

namespace fuzz {

constexpr int kScreenWidth = 160;
constexpr int kScreenHeight = 120;

// The host the graphics object reports to.
inline FakeHost& GraphicHost() {
    static FakeHost* host = new FakeHost;
    return *host;
}

inline CGraphicD3D& SoftwareGraphic() {
    static CGraphicD3D* made = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);  // never a real window
        HWND window = testsupport::PrepareGraphics(GraphicHost(), ScratchFolder(), kScreenWidth, kScreenHeight);
        auto* graphic = new CGraphicD3D;
        if (graphic->Create(window, kScreenWidth, kScreenHeight, 0, 1, false) != 1) Fail("no software device");
        return graphic;
    }();
    return *made;
}

}  // namespace fuzz
