// Chunked entries from outside (download answers in chunk form): added with
// unpack, which must either refuse them and add nothing, or store exactly
// what the chunks unpack to.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "package/Qar.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CQar* qar = [] {
        qar::fault::SkipSyncs(true);
        auto* made = new CQar;
        if (!made->Create((fuzz::ScratchFolder() + "/chunks.qar").c_str(), 4096, false)) fuzz::Fail("no package");
        made->SetGrowSize(1 << 20);
        return made;
    }();
    static const char* const kPath = "in\\chunked.bin";
    // A null pointer would only test the argument check; give an empty input a real address.
    static const uint8_t kNothing = 0;
    const uint8_t* bytes = size ? data : &kNothing;

    uint64_t total = 0;
    std::vector<uint8_t> expected;
    const bool valid = qar::WalkChunks(bytes, size, total, &expected);
    QarLink* link = qar->AddFileFromMemory(kPath, bytes, static_cast<uint32_t>(size), false, false, true);
    FUZZ_CHECK((link != nullptr) == valid);
    if (link) {
        FUZZ_CHECK(link->location->storedSize == expected.size());
        std::string stored;
        if (qar->OpenEntry(link->location, 1)) {
            char buffer[4096];
            for (int n; (n = qar->ReadEntry(buffer, sizeof buffer, 1)) > 0;) stored.append(buffer, static_cast<size_t>(n));
        }
        FUZZ_CHECK(stored.size() == expected.size());
        FUZZ_CHECK(expected.empty() || std::memcmp(stored.data(), expected.data(), expected.size()) == 0);
        FUZZ_CHECK(qar->DeleteFileEntry(kPath));
    } else {
        FUZZ_CHECK(qar->FindFile(kPath) == nullptr);
    }
    // (False when nothing changed; a failed commit would end writing, which
    // the next valid input's add then shows.)
    qar->Commit();
    return 0;
}
