/*
 * Maps image library numbers to folder names, expanded from a table of numbered runs. BuildTable
 * turns each run into one map entry per number, and LibraryTable builds the map once on its first
 * call and returns a reference to it for every later lookup.
 */
#include "texture/LibraryTable.h"


namespace {

// A run of libraries: numbers first..last named stem + (number - first +
// firstSuffix); a suffix of -1 names a single library by the stem alone.
struct sLibraryRun_t {
    // Both ends are inclusive, so a run of one number has first equal to last.
    int first;
    int last;
    const char* stem;
    int firstSuffix;
};

// Runs are listed in ascending number order and leave gaps, such as 4, 9 and 14, which get no
// entry. Some stems appear in more than one run and continue their suffixes: numbers 5..8 are
// objects1..objects4, and 33..47 are objects5..objects19.
constexpr sLibraryRun_t kLibraryRuns[] = {
    {1, 1, "ardext", -1},
    {2, 2, "npcext", -1},
    {3, 3, "INTERFACE", -1},
    {5, 8, "objects", 1},
    {10, 10, "cursor", -1},
    {11, 11, "mask", -1},
    {12, 12, "mmap", -1},
    {13, 13, "timap", -1},
    {15, 15, "dnitems", -1},
    {16, 16, "items", -1},
    {17, 17, "stateitem", -1},
    {18, 18, "ptitems", -1},
    {19, 19, "bgitems", -1},
    {21, 21, "items2", -1},
    {22, 22, "stateitem2", -1},
    {33, 47, "objects", 5},
    {49, 49, "effect", -1},
    {50, 50, "others", -1},
    {51, 54, "human", 1},
    {56, 59, "pattern", 1},
    {61, 61, "hair1", -1},
    {62, 62, "hair2", -1},
    {66, 70, "weapon", 1},
    {71, 73, "npc", 1},
    {75, 75, "hairex1", -1},
    {76, 76, "hairex2", -1},
    {78, 78, "hairexn1", -1},
    {79, 79, "hairexn2", -1},
    {81, 81, "humanex1", -1},
    {82, 82, "humanex2", -1},
    {84, 84, "patternex1", -1},
    {85, 85, "patternex2", -1},
    {88, 88, "patternexn1", -1},
    {89, 89, "patternexn2", -1},
    {91, 99, "monster", 1},
    {101, 109, "monsterex", 1},
    {111, 119, "monsterexn", 1},
    {121, 124, "magic", 1},
    {130, 133, "weaponex", 1},
    {135, 138, "weaponexn", 1},
    {140, 143, "weaponeff", 1},
    {144, 147, "weaponeffex", 1},
    {148, 151, "weaponeffexn", 1},
    {152, 155, "weaponeffexo", 1},
    {160, 160, "humanexn1", -1},
    {161, 161, "humanexn2", -1},
    {180, 184, "weaponexo", 1},
    {190, 197, "monsterexo", 1},
    {210, 222, "OBJECTS", 20},
    {230, 257, "OBJECTS", 33},
    {300, 300, "weapon8", -1},
    {301, 301, "weapon9", -1},
    {364, 364, "weaponex8", -1},
    {365, 365, "weaponex9", -1},
    {369, 369, "weaponexn8", -1},
    {370, 370, "weaponexn9", -1},
    {374, 374, "weaponeff8", -1},
    {375, 375, "weaponeff9", -1},
    {378, 378, "weaponeffex8", -1},
    {379, 379, "weaponeffex9", -1},
    {382, 382, "weaponeffexn8", -1},
    {383, 383, "weaponeffexn9", -1},
    {386, 386, "weaponeffexo8", -1},
    {387, 387, "weaponeffexo9", -1},
    {414, 414, "weaponexo8", -1},
    {415, 415, "weaponexo9", -1},
    {448, 452, "human", 5},
    {481, 481, "humanex8", -1},
    {560, 560, "humanexn8", -1},
    {601, 604, "humanexo", 1},
    {608, 608, "humanexo8", -1},
    {609, 609, "humanexo9", -1},
    {621, 623, "patternexo", 1},
    {628, 628, "patternexo8", -1},
    {629, 629, "patternexo9", -1},
    {651, 651, "hairexo1", -1},
    {652, 652, "hairexo2", -1},
    {670, 672, "shield", 1},
    {680, 682, "shieldeff", 1},
    {700, 702, "npceff", 1},
    {1091, 1098, "monstereff", 1},
    {1101, 1109, "monstereffex", 1},
    {1111, 1119, "monstereffexn", 1},
    {1190, 1190, "monsterffeexo1", -1},
    {1191, 1197, "monstereffexo", 2},
    {2051, 2059, "humaneff", 1},
    {2081, 2084, "humaneffex", 1},
    {2160, 2163, "humaneffexn", 1},
    {2601, 2604, "humaneffexo", 1},
    {3001, 3001, "SmTiles", -1},
    {3002, 3040, "SmTiles", 2},
    {3051, 3051, "Tiles", -1},
    {3052, 3090, "Tiles", 2},
    {4000, 4000, "FaBao1", -1},
    {4100, 4100, "FaBaoEff1", -1},
    {4300, 4300, "monsterarm1", -1},
    {4301, 4301, "monsterarmex1", -1},
    {4302, 4302, "monsterarmexn1", -1},
    {4303, 4303, "monsterarmexo1", -1},
    {4304, 4304, "BeiShi", -1},
    {4305, 4305, "BeiShiEff1", -1},
    {4306, 4306, "BeiShiEffexp1", -1},
    {4307, 4307, "BeiShiexp", -1},
    {4400, 4407, "wing", 1},
    {4420, 4427, "wingeff", 1},
    {4440, 4447, "wingex", 1},
    {4480, 4487, "wingeffex", 1},
    {4500, 4507, "wingexn", 1},
};

// Expands every run into the map; a number in two runs would keep the later run's name, because
// each assignment overwrites.
std::map<int, std::string> BuildTable() {
    std::map<int, std::string> table;
    for (const sLibraryRun_t& run : kLibraryRuns) {
        for (int number = run.first; number <= run.last; ++number) {
            // Suffixed runs count up from firstSuffix: the run 210..222 with OBJECTS and 20 gives
            // 210 -> OBJECTS20 and 222 -> OBJECTS32. Unsuffixed runs give the bare stem, as 3001
            // -> SmTiles, just before 3002 -> SmTiles2.
            table[number] = run.firstSuffix < 0 ? std::string(run.stem)
                                                : run.stem + std::to_string(number - run.first + run.firstSuffix);
        }
    }
    return table;
}

}  // namespace

const std::map<int, std::string>& LibraryTable() {
    // A function-local static: the table is built on the first call, C++ makes that initialisation
    // happen once even if calls race, and later calls only return the reference.
    static const std::map<int, std::string> table = BuildTable();
    return table;
}
