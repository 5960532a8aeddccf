// The slot order of every interface the host and the engine call each other
// through: the host is compiled against these tables, so a method moved,
// added or removed in a header breaks every host built before. Each row
// lists the methods in slot order from slot 1 (slot 0 is the destructor).
#include <gtest/gtest.h>

#include <vector>

#include "engine/AudioInterface.h"
#include "engine/DataStreamInterface.h"
#include "engine/EngineHostInterface.h"
#include "engine/EngineInterface.h"
#include "engine/FontInterface.h"
#include "engine/GraphicInterface.h"
#include "engine/LightInterface.h"
#include "engine/QarInterface.h"
#include "engine/TexManagerInterface.h"
#include "engine/TextureInterface.h"
#include "engine/WeatherInterface.h"
#include "support/SlotOrder.h"

namespace {

// Pairs an interface's name with the value VtableEntry reports for each of its methods, listed in
// slot order; the test then requires the k-th value to be k + 1.
struct SlotTable {
    // Printed beside each failing slot, so a failure names its interface even though all eleven
    // tables are checked in one loop.
    const char* interface;
    std::vector<size_t> entries;  // vtable entries of slots 1, 2, ...
};

// Eight slots; GetVersion, the last, must report entry 9. Inserting a method between two of these
// shifts every later entry by one and fails each of them.
SlotTable CEngineInterfaceSlots() {
    using I = CEngineInterface;
    return {"CEngineInterface", {
        VtableEntry(&I::GetAudioInterface),
        VtableEntry(&I::GetLightInterface),
        VtableEntry(&I::GetFontInterface),
        VtableEntry(&I::GetGraphicInterface),
        VtableEntry(&I::GetTexManagerInterface),
        VtableEntry(&I::GetWeatherInterface),
        VtableEntry(&I::GetStreamManagerInterface),
        VtableEntry(&I::GetVersion),
    }};
}

// Twenty-three slots, four of them ReservedN placeholders whose N matches their slot (3, 6, 18,
// 22); they hold later methods at their entries, so dropping one would move every method after it.
SlotTable CEngineHostInterfaceSlots() {
    using I = CEngineHostInterface;
    return {"CEngineHostInterface", {
        VtableEntry(&I::GetMainWindow),
        VtableEntry(&I::GetClientFolder),
        VtableEntry(&I::Reserved3),
        VtableEntry(&I::ReportException),
        VtableEntry(&I::OnSeaTideEnd),
        VtableEntry(&I::Reserved6),
        VtableEntry(&I::OnFrameEnd),
        VtableEntry(&I::OnDeviceLost),
        VtableEntry(&I::OnDeviceReleased),
        VtableEntry(&I::OnDeviceReset),
        VtableEntry(&I::OnDeviceRecreated),
        VtableEntry(&I::GetVersionText),
        VtableEntry(&I::GetBuildNumber),
        VtableEntry(&I::ShouldCopyIniToSubFolder),
        VtableEntry(&I::IsSubFolderMode),
        VtableEntry(&I::GetSubFolderName),
        VtableEntry(&I::SkipPendingDownloads),
        VtableEntry(&I::Reserved18),
        VtableEntry(&I::SendDownloadRequest),
        VtableEntry(&I::RequestDownload),
        VtableEntry(&I::GetDownloadFolder),
        VtableEntry(&I::Reserved22),
        VtableEntry(&I::IsEmbeddedWindow),
    }};
}

// Eleven slots: Read is slot 1 at entry 2, and GetSize is slot 11 at entry 12.
SlotTable DataStreamInterfaceSlots() {
    using I = DataStreamInterface;
    return {"DataStreamInterface", {
        VtableEntry(&I::Read),
        VtableEntry(&I::ReadLine),
        VtableEntry(&I::ReadLineString),
        VtableEntry(&I::SkipLine),
        VtableEntry(&I::Skip),
        VtableEntry(&I::Seek),
        VtableEntry(&I::Tell),
        VtableEntry(&I::IsEnd),
        VtableEntry(&I::Close),
        VtableEntry(&I::GetName),
        VtableEntry(&I::GetSize),
    }};
}

// Sixty-eight slots, the longest table. Counting from Create as 1, Commit is 63 and Reserved64
// really sits at slot 64, so it must report entry 65, with GetNameKey last at 69.
SlotTable CQarInterfaceSlots() {
    using I = CQarInterface;
    return {"CQarInterface", {
        VtableEntry(&I::Create),
        VtableEntry(&I::Open),
        VtableEntry(&I::Close),
        VtableEntry(&I::GetLastError),
        VtableEntry(&I::GetRoot),
        VtableEntry(&I::GetHeader),
        VtableEntry(&I::SetGrowSize),
        VtableEntry(&I::SetAutoCommit),
        VtableEntry(&I::SetShowMessages),
        VtableEntry(&I::SetPackageTag),
        VtableEntry(&I::GetPackageTag),
        VtableEntry(&I::SetCacheIndex),
        VtableEntry(&I::GetCacheIndex),
        VtableEntry(&I::SetPruneEmpty),
        VtableEntry(&I::GetPruneEmpty),
        VtableEntry(&I::SetDefaultEntryFlags),
        VtableEntry(&I::GetDefaultEntryFlags),
        VtableEntry(&I::GetFolder),
        VtableEntry(&I::GetFileName),
        VtableEntry(&I::SetKeepCompressed),
        VtableEntry(&I::GetKeepCompressed),
        VtableEntry(&I::AddDirectory),
        VtableEntry(&I::DeleteDirectory),
        VtableEntry(&I::FindDirectory),
        VtableEntry(&I::AddFileEntry),
        VtableEntry(&I::AddFileFromMemory),
        VtableEntry(&I::FindFile),
        VtableEntry(&I::FindLocationByKey),
        VtableEntry(&I::FindLocation),
        VtableEntry(&I::OpenFileLink),
        VtableEntry(&I::DeleteFileEntry),
        VtableEntry(&I::WriteFile),
        VtableEntry(&I::OpenEntry),
        VtableEntry(&I::OpenFile),
        VtableEntry(&I::OpenByKey),
        VtableEntry(&I::OpenLinkByKey),
        VtableEntry(&I::CloseEntry),
        VtableEntry(&I::SeekEntry),
        VtableEntry(&I::ReadEntry),
        VtableEntry(&I::WriteEntry),
        VtableEntry(&I::GetEntrySize),
        VtableEntry(&I::OpenFileAndGetOffset),
        VtableEntry(&I::GetEntryOffset),
        VtableEntry(&I::GetHandle),
        VtableEntry(&I::GetDataAreaSize),
        VtableEntry(&I::SeekRaw),
        VtableEntry(&I::ReadRaw),
        VtableEntry(&I::WriteRaw),
        VtableEntry(&I::AddFileFromDisk),
        VtableEntry(&I::CopyEntry),
        VtableEntry(&I::AddFolderFromDisk),
        VtableEntry(&I::AddFolderContents),
        VtableEntry(&I::MergeDirectoryAs),
        VtableEntry(&I::MergeDirectory),
        VtableEntry(&I::ExtractFile),
        VtableEntry(&I::ExtractFileByPath),
        VtableEntry(&I::ExtractDirectoryByPath),
        VtableEntry(&I::ExtractDirectoryContentsByPath),
        VtableEntry(&I::ExtractDirectory),
        VtableEntry(&I::ExtractDirectoryContents),
        VtableEntry(&I::ExportAllByKey),
        VtableEntry(&I::MergePackage),
        VtableEntry(&I::Commit),
        VtableEntry(&I::Reserved64),
        VtableEntry(&I::EnumerateDirectory),
        VtableEntry(&I::WriteKeyCatalogue),
        VtableEntry(&I::GetDirectoryPath),
        VtableEntry(&I::GetNameKey),
    }};
}

// Sixty-six slots ending with GetFrameEndCallback at entry 67; the draw calls run from
// DrawTextureNL at slot 39 to DrawTriangle at 57, and a draw variant added among them would shift
// every slot after it down to the end.
SlotTable CGraphicInterfaceSlots() {
    using I = CGraphicInterface;
    return {"CGraphicInterface", {
        VtableEntry(&I::Create),
        VtableEntry(&I::ReleaseDevice),
        VtableEntry(&I::CheckDevice),
        VtableEntry(&I::RecreateDevice),
        VtableEntry(&I::ChangeSize),
        VtableEntry(&I::SetWindowStyle),
        VtableEntry(&I::UpdateFrameTimer),
        VtableEntry(&I::IsFrameSkipped),
        VtableEntry(&I::IsActive),
        VtableEntry(&I::ChangeDisplayMode),
        VtableEntry(&I::SetWidth),
        VtableEntry(&I::SetHeight),
        VtableEntry(&I::GetWidth),
        VtableEntry(&I::GetHeight),
        VtableEntry(&I::GetSize),
        VtableEntry(&I::IsWideScreen),
        VtableEntry(&I::GetFallbackResolution),
        VtableEntry(&I::ChooseDisplayMode),
        VtableEntry(&I::GetMeasuredFps),
        VtableEntry(&I::GetFpsSum),
        VtableEntry(&I::GetFps),
        VtableEntry(&I::GetFrameCounter),
        VtableEntry(&I::SetFrameCounter),
        VtableEntry(&I::GetNextFrameTime),
        VtableEntry(&I::SetScreenMode),
        VtableEntry(&I::GetScreenMode),
        VtableEntry(&I::GetDeviceReport),
        VtableEntry(&I::SetFps),
        VtableEntry(&I::SetActive),
        VtableEntry(&I::SetFrameDue),
        VtableEntry(&I::CanBlendAdditive),
        VtableEntry(&I::CanRenderToTexture),
        VtableEntry(&I::GetFrameInterval),
        VtableEntry(&I::SetFrameInterval),
        VtableEntry(&I::BeginFrame),
        VtableEntry(&I::EndFrame),
        VtableEntry(&I::Clear),
        VtableEntry(&I::SetRenderMode),
        VtableEntry(&I::DrawTextureNL),
        VtableEntry(&I::DrawTextureFX),
        VtableEntry(&I::DrawPartTexture),
        VtableEntry(&I::DrawArcTexture),
        VtableEntry(&I::DrawTextureNL_Trans),
        VtableEntry(&I::DrawTextureThreePart),
        VtableEntry(&I::DrawTextureNinePart),
        VtableEntry(&I::DrawTextureTL),
        VtableEntry(&I::DrawTextureMM),
        VtableEntry(&I::DrawTideTexture),
        VtableEntry(&I::DrawCloudTexture),
        VtableEntry(&I::DrawRect),
        VtableEntry(&I::DrawFillRect),
        VtableEntry(&I::DrawRectangleWithFrame),
        VtableEntry(&I::DrawLine),
        VtableEntry(&I::DrawGradientLine),
        VtableEntry(&I::DrawLineList),
        VtableEntry(&I::DrawD3DTexture),
        VtableEntry(&I::DrawTriangle),
        VtableEntry(&I::SaveScreenshot),
        VtableEntry(&I::GetPresentParameters),
        VtableEntry(&I::GetDevice),
        VtableEntry(&I::GetDirect3D),
        VtableEntry(&I::GetSprite),
        VtableEntry(&I::GetRenderTexture),
        VtableEntry(&I::GetRenderSurface),
        VtableEntry(&I::SetFrameEndCallback),
        VtableEntry(&I::GetFrameEndCallback),
    }};
}

// Eight slots; the per-frame calls BeginLights, AddLight, AddLightEx and Render take slots 5 to 8,
// after the two enable and two ambient methods.
SlotTable CLightInterfaceSlots() {
    using I = CLightInterface;
    return {"CLightInterface", {
        VtableEntry(&I::SetEnabled),
        VtableEntry(&I::IsEnabled),
        VtableEntry(&I::SetAmbient),
        VtableEntry(&I::GetAmbient),
        VtableEntry(&I::BeginLights),
        VtableEntry(&I::AddLight),
        VtableEntry(&I::AddLightEx),
        VtableEntry(&I::Render),
    }};
}

// Thirty-four slots. Getters and setters are not paired uniformly: GetFlags and SetFlags are
// adjacent at 5 and 6, but SetAnchor is at 24, away from GetAnchorX and GetAnchorY at 20 and 21,
// so the order must be kept as listed and not sorted by name.
SlotTable CTextureInterfaceSlots() {
    using I = CTextureInterface;
    return {"CTextureInterface", {
        VtableEntry(&I::SplitIntoBlocks),
        VtableEntry(&I::CreateFromArgb),
        VtableEntry(&I::CreateFromPixels),
        VtableEntry(&I::ReleasePixels),
        VtableEntry(&I::GetFlags),
        VtableEntry(&I::SetFlags),
        VtableEntry(&I::GetFrameCount),
        VtableEntry(&I::SetFrameCount),
        VtableEntry(&I::GetFrameDelay),
        VtableEntry(&I::SetFrameDelay),
        VtableEntry(&I::GetId),
        VtableEntry(&I::SetId),
        VtableEntry(&I::GetCurrentFrameIndex),
        VtableEntry(&I::GetWidth),
        VtableEntry(&I::GetHeight),
        VtableEntry(&I::GetDrawWidth),
        VtableEntry(&I::GetDrawHeight),
        VtableEntry(&I::GetOffsetX),
        VtableEntry(&I::GetOffsetY),
        VtableEntry(&I::GetAnchorX),
        VtableEntry(&I::GetAnchorY),
        VtableEntry(&I::SetAnimated),
        VtableEntry(&I::SetOffset),
        VtableEntry(&I::SetAnchor),
        VtableEntry(&I::Animate),
        VtableEntry(&I::SelectFrame),
        VtableEntry(&I::NextFrame),
        VtableEntry(&I::GetCurrentFrame),
        VtableEntry(&I::GetFrame),
        VtableEntry(&I::ClearFrames),
        VtableEntry(&I::SetMemorySize),
        VtableEntry(&I::GetMemorySize),
        VtableEntry(&I::HasFlag),
        VtableEntry(&I::HitTest),
    }};
}

// Thirty-two slots, beginning with Reserved1, so LoadTextureFile is slot 2 and must report entry
// 3.
SlotTable CTexManagerInterfaceSlots() {
    using I = CTexManagerInterface;
    // GetTextureNow, HasTextureOnServer and HasTextureInLocalQar are overloaded, so a bare member
    // address would be ambiguous; each static_cast picks one overload by signature, and the rows
    // fix their order: the int32_t GetTextureNow at slot 9 before the four-int one at 10, and for
    // both Has methods the (int, int) form first, at 12 and 14.
    return {"CTexManagerInterface", {
        VtableEntry(&I::Reserved1),
        VtableEntry(&I::LoadTextureFile),
        VtableEntry(&I::CreatePictureTexture),
        VtableEntry(&I::ReleaseTexture),
        VtableEntry(&I::ClearCache),
        VtableEntry(&I::PurgeMarks),
        VtableEntry(&I::ForgetTexture),
        VtableEntry(&I::GetTexture),
        VtableEntry(static_cast<CTextureInterface* (I::*)(int32_t, int, int*)>(&I::GetTextureNow)),
        VtableEntry(static_cast<CTextureInterface* (I::*)(int, int, int, int*)>(&I::GetTextureNow)),
        VtableEntry(&I::GetTextureAsync),
        VtableEntry(static_cast<bool (I::*)(int, int)>(&I::HasTextureOnServer)),
        VtableEntry(static_cast<bool (I::*)(int32_t)>(&I::HasTextureOnServer)),
        VtableEntry(static_cast<bool (I::*)(int, int)>(&I::HasTextureInLocalQar)),
        VtableEntry(static_cast<bool (I::*)(int32_t)>(&I::HasTextureInLocalQar)),
        VtableEntry(&I::GetTexturePath),
        VtableEntry(&I::PreloadRange),
        VtableEntry(&I::PreloadIds),
        VtableEntry(&I::LoadRangeNow),
        VtableEntry(&I::LoadIdsNow),
        VtableEntry(&I::CopyLibraryImages),
        VtableEntry(&I::GetQueueLength),
        VtableEntry(&I::GetLastStatus),
        VtableEntry(&I::SetMemoryLimit),
        VtableEntry(&I::GetMemoryUsed),
        VtableEntry(&I::GetMemoryLimit),
        VtableEntry(&I::GetOwnMemory),
        VtableEntry(&I::GetOwnMemoryPeak),
        VtableEntry(&I::ValidateOldTexture),
        VtableEntry(&I::DecodeTexture),
        VtableEntry(&I::MarkWaiting),
        VtableEntry(&I::RequestTextureRange),
    }};
}

// Thirty slots, from GetAudioConstant at entry 2 to InitSound at entry 31.
SlotTable CAudioInterfaceSlots() {
    using I = CAudioInterface;
    return {"CAudioInterface", {
        VtableEntry(&I::GetAudioConstant),
        VtableEntry(&I::GetAudioWord),
        VtableEntry(&I::GetTimerState),
        VtableEntry(&I::TimerHandler),
        VtableEntry(&I::PlayMusic),
        VtableEntry(&I::StopMusic),
        VtableEntry(&I::MusicPlaying),
        VtableEntry(&I::StopAllMusic),
        VtableEntry(&I::Play),
        VtableEntry(&I::PlayEx),
        VtableEntry(&I::SetPan),
        VtableEntry(&I::UpdateSoundPosition),
        VtableEntry(&I::Stop),
        VtableEntry(&I::PlayMidi),
        VtableEntry(&I::StopMidi),
        VtableEntry(&I::SetPositionMidi),
        VtableEntry(&I::ResumeAll),
        VtableEntry(&I::PauseAll),
        VtableEntry(&I::RestartAll),
        VtableEntry(&I::StopAll),
        VtableEntry(&I::SetAllVol),
        VtableEntry(&I::CompactSounds),
        VtableEntry(&I::EnableMidi),
        VtableEntry(&I::EnableSound),
        VtableEntry(&I::EnableMusic),
        VtableEntry(&I::SetVolumeSound),
        VtableEntry(&I::GetVolumeSound),
        VtableEntry(&I::SetVolumeMusic),
        VtableEntry(&I::GetVolumeMusic),
        VtableEntry(&I::InitSound),
    }};
}

// Twenty-seven slots. SetDrift and SetSpeed at 11 and 12 come before GetDrift and GetSpeed at 13
// and 14, and SetFlakeSize and SetDirection likewise precede their getters at 15 to 18, so
// regrouping these into Set/Get pairs would move four entries each time.
SlotTable CWeatherInterfaceSlots() {
    using I = CWeatherInterface;
    return {"CWeatherInterface", {
        VtableEntry(&I::Init),
        VtableEntry(&I::SetWeather),
        VtableEntry(&I::GetWeather),
        VtableEntry(&I::SetParticleCount),
        VtableEntry(&I::GetParticleCount),
        VtableEntry(&I::SetLifetime),
        VtableEntry(&I::GetLifetime),
        VtableEntry(&I::SetDensity),
        VtableEntry(&I::GetDensity),
        VtableEntry(&I::GetSeaTideList),
        VtableEntry(&I::SetDrift),
        VtableEntry(&I::SetSpeed),
        VtableEntry(&I::GetDrift),
        VtableEntry(&I::GetSpeed),
        VtableEntry(&I::SetFlakeSize),
        VtableEntry(&I::SetDirection),
        VtableEntry(&I::GetFlakeSize),
        VtableEntry(&I::GetDirection),
        VtableEntry(&I::SetCloudSpeed),
        VtableEntry(&I::SetCloudBrightness),
        VtableEntry(&I::GetCloudBrightness),
        VtableEntry(&I::SetColor),
        VtableEntry(&I::GetColor),
        VtableEntry(&I::Scroll),
        VtableEntry(&I::Update),
        VtableEntry(&I::Draw),
        VtableEntry(&I::DrawClouds),
    }};
}

// Eight slots, all text calls; DrawTextBox, the last, must report entry 9.
SlotTable CFontInterfaceSlots() {
    using I = CFontInterface;
    return {"CFontInterface", {
        VtableEntry(&I::SetGlyphGamma),
        VtableEntry(&I::ClearTextCache),
        VtableEntry(&I::GetTextWidth),
        VtableEntry(&I::DrawText),
        VtableEntry(&I::DrawTextClipped),
        VtableEntry(&I::DrawTextTransformed),
        VtableEntry(&I::DrawTextSlice),
        VtableEntry(&I::DrawTextBox),
    }};
}

// Compares every recorded entry with its slot number plus one. Each table takes the address of
// every listed method, so renaming or deleting one stops compilation; inserting or swapping
// methods shifts entries and fails at the first slot affected and each one after it, while a
// method added after the last listed slot changes no listed entry and passes.
TEST(SlotOrderTest, HostBoundaryInterfacesKeepTheirSlots) {
    // Each builder runs once and returns its table by value; the order of this array only decides
    // the order of failure messages.
    const SlotTable tables[] = {CEngineInterfaceSlots(), CEngineHostInterfaceSlots(), DataStreamInterfaceSlots(),
                                CQarInterfaceSlots(), CGraphicInterfaceSlots(), CTextureInterfaceSlots(),
                                CTexManagerInterfaceSlots(), CAudioInterfaceSlots(), CLightInterfaceSlots(),
                                CWeatherInterfaceSlots(), CFontInterfaceSlots()};
    for (const SlotTable& table : tables) {
        // slot runs from 1 to the table's size, so entries[slot - 1] is that slot's value; an
        // empty table would check nothing.
        for (size_t slot = 1; slot <= table.entries.size(); ++slot) {
            // The expected value is slot + 1 because the destructor slot takes entries 0 and 1
            // before slot 1; CLightInterface's Render, slot 8, for example, must report 9.
            EXPECT_EQ(table.entries[slot - 1], slot + 1) << table.interface << " slot " << slot;
        }
    }
}

// The tide list has no destructor slot: its two slots are entries 0 and 1.
TEST(SlotOrderTest, SeaTideListHasTwoSlotsFromZero) {
    using I = CWeatherInterface::CSeaTideListInterface;
    // With no destructor slot, StartTide is entry 0; a virtual destructor declared before it would
    // push both values up by two, as in the tables above, and fail here.
    EXPECT_EQ(VtableEntry(&I::StartTide), 0u);
    // Two entries only, so they are checked directly rather than through a SlotTable, whose loop
    // assumes the destructor offset.
    EXPECT_EQ(VtableEntry(&I::UpdateAndDraw), 1u);
}

}  // namespace
