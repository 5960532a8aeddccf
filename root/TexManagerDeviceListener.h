// CTexManagerDeviceListener: the root's link from the graphics object's
// device to the texture manager. After a device reset or re-creation the
// manager drops every cached texture; textures then fetch their device
// textures again on demand.
#pragma once

#include "engine/TexManagerInterface.h"
#include "graphics/DeviceListener.h"

class CTexManagerDeviceListener : public CDeviceListener {
public:
    explicit CTexManagerDeviceListener(CTexManagerInterface& textures) : m_textures(textures) {}
    void OnDeviceRestored() override { m_textures.ClearCache(); }

private:
    CTexManagerInterface& m_textures;
};
