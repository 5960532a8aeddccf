// Loads the built libEngine.so as a host does and checks its boundary.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineInterface.h"
#include "engine/Version.h"
#include "platform/win/Debug.h"
#include "testing/FakeHost.h"

namespace {

// Names of the symbols an ELF shared object defines in its dynamic table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t s = 1; s < count; ++s) {
            if (symbols[s].st_shndx == SHN_UNDEF) continue;
            int binding = ELF64_ST_BIND(symbols[s].st_info);
            if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
            names.insert(image.data() + strings.sh_offset + symbols[s].st_name);
        }
    }
    return names;
}

// The SONAME an ELF shared object states in its dynamic section.
std::string Soname(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.size() < sizeof(Elf64_Ehdr)) return {};
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNAMIC) continue;
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* entries = reinterpret_cast<const Elf64_Dyn*>(image.data() + sections[i].sh_offset);
        for (size_t e = 0; e < sections[i].sh_size / sizeof(Elf64_Dyn) && entries[e].d_tag != DT_NULL; ++e) {
            if (entries[e].d_tag == DT_SONAME) return image.data() + strings.sh_offset + entries[e].d_un.d_val;
        }
    }
    return {};
}

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The DXT3 encoder's library runs on libgomp, which keeps a few bytes
        // in its own data for the life of the process; held resident here, it
        // is not unloaded with the engine and so is not counted as a leak.
        static void* const openmp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NODELETE);
        (void)openmp;
        m_library = dlopen(ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_create = reinterpret_cast<CreateInstanceFn>(dlsym(m_library, "CreateInstance"));
        m_release = reinterpret_cast<ReleaseEngineFn>(dlsym(m_library, "ReleaseEngine"));
        ASSERT_NE(m_create, nullptr);
        ASSERT_NE(m_release, nullptr);
    }
    void TearDown() override {
        if (m_library) dlclose(m_library);
    }

    void* m_library = nullptr;
    CreateInstanceFn m_create = nullptr;
    ReleaseEngineFn m_release = nullptr;
};

TEST_F(LibraryTest, ExportsExactlyTheTwoEntryPoints) {
    std::set<std::string> expected = {"CreateInstance", "ReleaseEngine"};
    EXPECT_EQ(DefinedDynamicSymbols(ENGINE_LIBRARY), expected);
}

// A changed slot bumps the major version, and the SONAME follows it, so a
// host built against other tables does not load this library.
TEST_F(LibraryTest, SonameCarriesTheBoundaryMajorVersion) {
    EXPECT_EQ(Soname(ENGINE_LIBRARY), "libEngine.so." + std::to_string(ENGINE_VERSION_MAJOR));
}

// The build takes its version from engine/Version.h: the project's version
// and the library's file name agree with it.
TEST_F(LibraryTest, ProjectVersionIsTheHeadersVersion) {
    EXPECT_STREQ(ENGINE_PROJECT_VERSION, ENGINE_VERSION_TEXT);
    const std::string file = ENGINE_LIBRARY;
    EXPECT_EQ(file.substr(file.rfind('/') + 1), std::string("libEngine.so.") + ENGINE_VERSION_TEXT);
}

TEST_F(LibraryTest, RootReportsTheVersionItWasBuiltWith) {
    FakeHost host;
    CEngineInterface* root = m_create(&host);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetVersion(), static_cast<unsigned>(ENGINE_VERSION));
    EXPECT_EQ(ENGINE_VERSION_GET_MAJOR(root->GetVersion()), ENGINE_VERSION_MAJOR);
    EXPECT_EQ(ENGINE_VERSION_GET_MINOR(root->GetVersion()), ENGINE_VERSION_MINOR);
    EXPECT_EQ(ENGINE_VERSION_GET_PATCH(root->GetVersion()), ENGINE_VERSION_PATCH);
    m_release();
}

TEST_F(LibraryTest, ReleaseBeforeCreateAndTwiceIsHarmless) {
    m_release();
    m_release();
    FakeHost host;
    CEngineInterface* root = m_create(&host);
    ASSERT_NE(root, nullptr);
    m_release();
    m_release();
}

TEST_F(LibraryTest, SecondCreateKeepsTheRootAndReleaseBuildsAFreshOne) {
    FakeHost first, second;
    std::vector<std::string> texts;
    platform::SetDebugOutputHook([&](const std::string& text) { texts.push_back(text); });

    CEngineInterface* root = m_create(&first);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(m_create(&second), root);
    EXPECT_EQ((std::vector<std::string>{"CreateInstance_Start", "CreateInstance_End", "CreateInstance_Start",
                                        "CreateInstance_End"}),
              texts);

    m_release();
    CEngineInterface* fresh = m_create(&first);
    ASSERT_NE(fresh, nullptr);
    // The fresh engine has every component again.
    EXPECT_NE(fresh->GetFontInterface(), nullptr);
    EXPECT_NE(fresh->GetLightInterface(), nullptr);
    EXPECT_NE(fresh->GetWeatherInterface(), nullptr);
    m_release();
    platform::SetDebugOutputHook(nullptr);
}

TEST_F(LibraryTest, UnloadingWhileCreatedReleasesEverything) {
    FakeHost host;
    ASSERT_NE(m_create(&host), nullptr);
    std::vector<std::string> texts;
    platform::SetDebugOutputHook([&](const std::string& text) { texts.push_back(text); });
    dlclose(m_library);  // the unload hook runs the release steps
    m_library = dlopen(ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    platform::SetDebugOutputHook(nullptr);
    ASSERT_NE(m_library, nullptr);
    // A fresh load announces itself, so the library really was unloaded.
    EXPECT_EQ(texts, std::vector<std::string>{"EngineLoad"});
}

}  // namespace
