// Linked into every test program: no test needs a display or a sound card.
// SDL's dummy video and disk audio into /dev/null, paced by a short non-zero
// delay (0 would let the audio thread run unpaced). Set before main, unless
// the environment already chooses; CTest's ENVIRONMENT property cannot carry
// several variables through gtest_discover_tests, so they are set here.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "disk", 0);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
        setenv("SDL_DISKAUDIODELAY", "2", 0);
    }
} g_testEnvironment;

}  // namespace
