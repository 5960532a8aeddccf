// The update installer on a fuzzed update package: the package waits in
// QuayArdent\DnFile with its marker in Data\DlTemp when the resource manager
// starts. Whatever the package holds, nothing may be written outside the
// client folder's parent, and the client's own package must still open.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzClient.h"
#include "package/Qar.h"
#include "resource/StreamManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Client client;
    // The client's texture package, made once by the package code.
    static const std::string package = [] {
        client.Reset();
        const std::string path = client.Path("Data/Texture1.qar");
        CQar qar;
        if (!qar.Create(path.c_str(), 4096, false)) fuzz::Fail("no client package");
        qar.WriteFile("items\\a.tex", "old", 3, false, false);
        qar.Close();
        FILE* file = std::fopen(path.c_str(), "rb");
        std::string bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        std::fclose(file);
        return bytes;
    }();

    client.Reset();
    client.Write("Data/Texture1.qar", package.data(), package.size());
    client.Write("DnFile/up.qar", data, size);
    fuzz::EmptyFolder(client.Base() + "/Data/DlTemp");
    fuzz::WriteBytes(client.Base() + "/Data/DlTemp/up.qar", "", 0);
    {
        auto manager = std::make_unique<CStreamManager>();
    }
    client.CheckNothingOutside();
    CQar qar;
    FUZZ_CHECK(qar.Open(client.Path("Data/Texture1.qar").c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    return 0;
}
