// TrueType and OpenType faces read from a file opened here, as every file is
// (platform/win/File.h: regular files only, and no open that can block on a
// FIFO), with FreeType reading through a stream over that descriptor instead
// of opening the path on its own.
#pragma once

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace platform {

// Face 'index' of the file at 'nativePath' (UTF-8, '/'); false when the file
// cannot be opened or FreeType refuses it. FT_Done_Face closes the file.
bool OpenFaceFile(FT_Library library, const char* nativePath, long index, FT_Face* face);

}  // namespace platform
