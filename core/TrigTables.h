// Sine and cosine of every whole degree 0..359, filled once at library load
// and only read afterwards. Callers reduce their angles into 0..359.
#pragma once

extern float g_cosTable[360];
extern float g_sinTable[360];

// Fills both tables. The angle uses the single-precision constant 3.14159, so
// cosine[90] is about 1.3e-6 rather than 0; drawing code relies on these values.
void FillTrigTables();
