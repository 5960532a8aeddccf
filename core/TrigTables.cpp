/*
 * Fills the global sine and cosine tables, one entry per whole degree.
 */
#include "core/TrigTables.h"

#include <cmath>

float g_cosTable[360];
float g_sinTable[360];

void FillTrigTables() {
    const float pi = 3.14159f;
    for (int i = 0; i < 360; ++i) {
        float x = static_cast<float>(i) * pi / 180.0f;
        // Computed in double, then narrowed to float.
        g_cosTable[i] = static_cast<float>(std::cos(static_cast<double>(x)));
        g_sinTable[i] = static_cast<float>(std::sin(static_cast<double>(x)));
    }
}
