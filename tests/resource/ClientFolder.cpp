/*
 * Sets up a throwaway client folder inside a temporary folder and installs the fake host as the
 * engine's host for the object's whole life. Packages and key catalogues are written with the
 * engine's own package code, and the manager is released before the host is uninstalled.
 */
#include "ClientFolder.h"

#include <filesystem>

#include "core/ByteOrder.h"
#include "package/NameKey.h"
#include "package/Qar.h"

ClientFolder::ClientFolder() {
    std::filesystem::create_directories(Root());
    host.clientFolder = Root();
    SetHost(&host);
}

ClientFolder::~ClientFolder() {
    // The manager is released first, so it never outlives the host it was built with.
    manager.reset();
    SetHost(nullptr);
}

void ClientFolder::WriteFile(const std::string& relative, const std::string& content) const {
    temp.Write("QuayArdent/" + relative, content);
}

std::string ClientFolder::ReadFile(const std::string& relative) const { return temp.Read("QuayArdent/" + relative); }

bool ClientFolder::Exists(const std::string& relative) const { return temp.Exists("QuayArdent/" + relative); }

void ClientFolder::MakePackage(const std::string& relative, const std::map<std::string, std::string>& files) const {
    CQar qar;
    ASSERT_TRUE(qar.Create(Path(relative).c_str(), 4096, false)) << relative;
    for (const auto& [name, content] : files) {
        ASSERT_NE(qar.AddFileFromMemory(name.c_str(), content.data(), static_cast<uint32_t>(content.size()), false,
                                        false, false),
                  nullptr)
            << name;
    }
    qar.Close();
}

void ClientFolder::MakeCatalogue(const std::string& relative, const std::vector<std::string>& names) const {
    // Header: magic "hsah", version 1, key count, 0; then the keys.
    uint8_t header[16] = {};
    // The magic and the other header fields use the same byte-order helper as the keys that
    // follow.
    WriteU32(header, 0x68617368);
    WriteU32(header + 4, 1);
    // The key count; the last four header bytes stay zero.
    WriteU32(header + 8, static_cast<uint32_t>(names.size()));
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (const std::string& name : names) {
        uint8_t key[8];
        WriteU64(key, KeyOf(name));
        bytes.append(reinterpret_cast<const char*>(key), sizeof key);
    }
    WriteFile(relative, bytes);
}

CStreamManager& ClientFolder::Create() {
    // The new manager is built before the assignment releases any earlier one.
    manager = std::make_unique<CStreamManager>();
    return *manager;
}

std::string ReadAll(DataStreamInterface* stream) {
    // A null stream gives "(null)", which no test content equals.
    if (!stream) return "(null)";
    std::string data(stream->GetSize(), '\0');
    // The result is cut to the bytes actually read, and the stream is deleted, so the caller hands
    // over ownership.
    unsigned n = stream->Read(data.data(), static_cast<unsigned>(data.size()));
    data.resize(n);
    delete stream;
    return data;
}

FileKey KeyOf(const std::string& name) { return ComputeNameKey(name.c_str()); }
