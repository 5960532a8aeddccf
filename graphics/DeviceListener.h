// CDeviceListener: what the graphics object tells about its device to whoever
// keeps things made for the old one. The root registers one that forwards to
// the texture manager, so graphics holds no pointer to that manager.
#pragma once

class CDeviceListener {
public:
    virtual ~CDeviceListener() = default;
    // The device is usable again after a reset or a re-creation: whatever
    // was cached while the old one lived must be fetched again.
    virtual void OnDeviceRestored() = 0;
};
