// (d) A game frame at 1024 x 768 drawn through the engine's own drawing slots
// (CGraphicD3D on the software device, textures decoded from .tex files with
// their blocks in the device-texture pools), against the same frame drawn
// through the software device directly: the same device textures, the same
// sprite quads, render states and vertex-buffer writes, issued by a renderer
// that already knows every texture and piece. The difference is what the
// engine adds per draw call: walking block grids, animating, lending the
// pooled textures, building matrices, the sprite object and the guards.
//
// The frame: 384 map tiles (64 x 32, four kinds), 300 animated 64 x 64
// sprites in three render modes (normal, additive, multiply), a nine-part
// window of 12 x 6 pieces and a three-part bar, 32 one-pixel lines, a line
// list of 64 segments, 8 filled rectangles and 4 frames.
#pragma once

#include <benchmark/benchmark.h>

namespace gameframe {

// The engine's slots, the frame open; no clear or present.
void BM_D_Engine(benchmark::State& state);
// The same draws through the device.
void BM_D_Device(benchmark::State& state);
// The engine's whole frame: BeginFrame, the draws, EndFrame with its present.
void BM_D_EngineFrame(benchmark::State& state);

// Both frames drawn in turn 'pairs' times, each timed on the thread's CPU
// clock: the medians per frame (nanoseconds). On a busy machine the pairs
// see the same conditions, which the separate runs above do not.
struct sInterleaved_t {
    double engineNs = 0;
    double deviceNs = 0;
};
sInterleaved_t MeasureInterleaved(int pairs);

// Whether both ways leave the same back buffer (checked before measuring).
bool DrawSamePixels();

// Releases the graphics object and its textures.
void Shutdown();

}  // namespace gameframe
