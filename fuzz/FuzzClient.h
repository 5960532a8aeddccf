// A client folder for the resource targets: <scratch>/sandbox/base/QuayArdent
// with the test host installed. The update installer works in the client
// folder's parent (base); nothing may ever appear beside base in sandbox.
#pragma once

#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "package/QarFile.h"
#include "testing/ClientFolder.h"

namespace fuzz {

class Client : public ClientFolder {
public:
    Client() : ClientFolder(ScratchFolder() + "/sandbox/base") { qar::fault::SkipSyncs(true); }

    std::string Sandbox() const { return ScratchFolder() + "/sandbox"; }
    std::string Base() const { return temp.path(); }

    // Back to an empty client folder.
    void Reset() {
        EmptyFolder(Sandbox());
        EmptyFolder(Root());
        host.ClearCalls();
    }
    void Write(const std::string& relative, const void* data, size_t size) const {
        std::filesystem::path path = Path(relative);
        std::filesystem::create_directories(path.parent_path());
        WriteBytes(path.string(), data, size);
    }
    // The sandbox holds base and nothing else, and the scratch folder above
    // it only the sandbox, whatever the input said.
    void CheckNothingOutside() const {
        for (const auto& entry : std::filesystem::directory_iterator(Sandbox())) {
            if (entry.path().filename() != "base") Fail("a file was written outside the client folder's base");
        }
        for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder())) {
            if (entry.path().filename() != "sandbox") Fail("a file was written outside the sandbox");
        }
    }
};

}  // namespace fuzz
