// Key catalogues: read on their own, and loaded by the resource manager as a
// client folder's texture and data catalogues, then asked about.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzClient.h"
#include "package/KeyCatalogue.h"
#include "package/NameKey.h"
#include "resource/StreamManager.h"
#include "stream/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Client client;
    std::vector<FileKey> keys;
    CMemoryStream stream(data, static_cast<unsigned>(size), false);
    const bool valid = ReadKeyCatalogue(stream, keys);
    if (valid) FUZZ_CHECK(keys.size() == (size < 16 ? 0 : (size - 16) / 8));
    client.Reset();
    client.Write("Data/Texture1.qar.hash", data, size);
    client.Write("Data/Data1.qar.hash", data, size);
    {
        auto manager = std::make_unique<CStreamManager>();
        manager->SetDownloadEnabled(true);  // catalogues are read only then
        manager->LoadHashFiles();
        for (const char* name : {"a.tex", "map\\1.map", "items\\000\\00001.tex"}) {
            manager->HasFileInServer(name);
            manager->HasFileInLocalQar(name);
        }
        // Every key of a catalogue the reader takes is on the server.
        if (valid && !keys.empty()) {
            FUZZ_CHECK(manager->HasFileInServer(keys.front()));
            FUZZ_CHECK(manager->HasFileInServer(keys.back()));
        }
    }
    client.CheckNothingOutside();
    return 0;
}
