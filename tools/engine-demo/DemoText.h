// The demo's interface text: bitmap fonts built with fonttool's builder from
// the Debian CJK face, that face as the TrueType face, and every kind of
// text the font object draws.
#pragma once

#include <string>

class CFontInterface;

// Builds the seven bitmap font files (once; kept while their sizes are
// right) with three face pictures, and copies the TrueType face into the
// client's font folder. False when the face is missing or a file cannot be
// written.
bool MakeSampleFonts(const std::string& clientFolder);

// Draws the text panel of one frame.
void DrawDemoText(CFontInterface* font, double elapsed);
