// The 60 sound slots: loading into them, the loaded and stopping lists, the
// budget and the take-over rules, and the sound-effect slots of the facade.
#include <algorithm>

#include "audio/Audio.h"
#include "audio/AudioReport.h"
#include "audio/PositionModels.h"
#include "core/Failure.h"

namespace {

constexpr int kCompactEvery = 200;
constexpr int kKeptSlots = 34;
constexpr int kActiveLimit = 35;
constexpr int kStopVolume = -6000;
constexpr int kEnvironment = 9;
constexpr size_t kMaxFileName = 255;

}  // namespace

// A slot counts as playing only while its buffer reports the playing state. A slot with no buffer
// reports none, so it is not playing.
bool CAudio::IsPlaying(const sSoundSlot_t* slot) const { return slot->sound->GetStatus() == CSound::kPlaying; }

// Accepts only a pointer into m_slots itself and answers that slot's loaded flag; any other
// pointer gives false.
bool CAudio::IsOurLoadedSlot(const sSoundSlot_t* slot) const {
    for (const sSoundSlot_t& s : m_slots) {
        if (&s == slot) return s.loaded;
    }
    return false;
}

// Unlinks the slot from the singly linked stopping list, moving the tail back to the previous node
// when the slot was last. A slot not in the list is left alone, and its link and stopping flag are
// cleared either way.
void CAudio::RemoveStopping(sSoundSlot_t* slot) {
    sSoundSlot_t* previous = nullptr;
    for (sSoundSlot_t* s = m_stoppingHead; s; previous = s, s = s->nextStopping) {
        if (s != slot) continue;
        if (previous) previous->nextStopping = s->nextStopping;
        else m_stoppingHead = s->nextStopping;
        if (m_stoppingTail == s) m_stoppingTail = previous;
        break;
    }
    slot->nextStopping = nullptr;
    slot->stopping = false;
}

// Takes the slot out of both lists. Only when a buffer exists is it stopped and its size
// subtracted from m_loadedBytes, so the byte total follows what is actually loaded.
void CAudio::ReleaseSlot(sSoundSlot_t* slot) {
    m_loaded.Unlink(slot);
    RemoveStopping(slot);
    if (slot->sound->HasBuffer()) {
        slot->sound->Stop();
        m_loadedBytes -= static_cast<int32_t>(slot->sound->BufferSize());
    }
    slot->sound->ReleaseContents();
    // The slot goes back to its defaults, but its CSound object stays with the slot and is reused
    // by the next load.
    CSound* sound = slot->sound;
    *slot = sSoundSlot_t{};
    slot->sound = sound;
}

// Environment sounds match by source position even while playing, so PlayEx can re-place a running
// copy; other categories match only a copy that is not playing. A match moves to the newest end,
// which keeps it away from compaction and the budget loop.
sSoundSlot_t* CAudio::FindIdleSound(int category, int index, int x, int y) {
    for (sSoundSlot_t& s : m_loaded) {
        if (s.category != category || s.index != index) continue;
        bool match = category == kEnvironment ? (s.x == x && s.y == y) : !IsPlaying(&s);
        if (!match) continue;
        m_loaded.MoveToNewest(&s);
        return &s;
    }
    return nullptr;
}

// Owner 0 matches any owner. A failure inside is reported through Guarded and answers null.
sSoundSlot_t* CAudio::GetAudio(int category, int index, int owner) {
    return Guarded(audio::kSource, "CAudio::GetAudio", audio::kLineGetAudio, static_cast<sSoundSlot_t*>(nullptr),
                   [&]() -> sSoundSlot_t* {
        for (sSoundSlot_t& s : m_loaded) {
            if (s.category == category && s.index == index && (owner == 0 || s.owner == owner)) return &s;
        }
        return nullptr;
    });
}

// The first loaded slot that is not playing is freed and reused at once. If every slot plays, the
// one with the highest priority number is chosen, and it is taken only when that number is at
// least the request. With a request of 3, a best of 5 is taken and a best of 2 gives null.
sSoundSlot_t* CAudio::TakeOver(int priority) {
    sSoundSlot_t* best = nullptr;
    for (sSoundSlot_t& s : m_loaded) {
        if (!IsPlaying(&s)) {
            ReleaseSlot(&s);
            return &s;
        }
        if (!best || s.priority > best->priority) best = &s;
    }
    if (!best || best->priority < priority) return nullptr;
    ReleaseSlot(best);
    return best;
}

sSoundSlot_t* CAudio::LoadSound(int category, int index, bool looping, int owner, int x, int y) {
    int priority = 0;
    std::string name = SoundName(category, index, &priority);
    // No output device, or no name for the pair, means no sound. The name plus ".wav" must stay
    // under 255 characters.
    if (!m_output || name.empty()) return nullptr;
    std::string file = name + ".wav";
    if (file.size() >= kMaxFileName) return nullptr;
    // When one more sound would pass 35 active, compaction first frees slots that are not playing.
    if (m_activeCount + 1 > kActiveLimit) CompactSounds();
    sSoundSlot_t* slot = nullptr;
    for (sSoundSlot_t& s : m_slots) {
        if (!s.loaded) {
            slot = &s;
            break;
        }
    }
    // With no free slot in the array, a loaded slot is taken over by priority.
    if (!slot) slot = TakeOver(priority);
    if (!slot) return nullptr;
    CSound* sound = slot->sound;
    *slot = sSoundSlot_t{};
    slot->sound = sound;
    slot->category = category;
    slot->index = index;
    slot->priority = priority;
    slot->x = x;
    slot->y = y;
    slot->owner = owner;
    slot->looping = looping;
    // On a failed load the slot stays not loaded and outside the loaded list, with owner -1.
    if (m_output->Create(sound, file.c_str(), kSoundCtrlFlags) < 0) {
        sound->ReleaseContents();
        slot->owner = -1;
        return nullptr;
    }
    slot->loaded = true;
    m_loadedBytes += static_cast<int32_t>(sound->BufferSize());
    m_loaded.PushNewest(slot);
    // Over the budget, sounds that neither play nor fade go, oldest first.
    for (sSoundSlot_t* s = m_loaded.Oldest(); s && s != slot && m_loadedBytes > m_byteBudget;) {
        // The newer link is read before ReleaseSlot unlinks the slot. The walk stops at the slot
        // just loaded, so that slot is never freed here.
        sSoundSlot_t* newer = s->newer;
        if (!IsPlaying(s) && !s->stopping) ReleaseSlot(s);
        s = newer;
    }
    ++m_activeCount;
    return slot;
}

// Recounts m_activeCount from scratch. Walking from newest to oldest, each playing slot is counted
// and each non-playing slot past the 34 newest is freed; with 40 loaded, the idle ones in
// positions 35 to 40 go. Any exception is swallowed so the caller carries on.
void CAudio::CompactSounds() {
    try {
        m_activeCount = 0;
        int position = 1;
        for (sSoundSlot_t* s = m_loaded.Newest(); s; ++position) {
            sSoundSlot_t* older = s->older;
            if (IsPlaying(s)) ++m_activeCount;
            else if (position > kKeptSlots) ReleaseSlot(s);
            s = older;
        }
    } catch (...) {
    }
}

// Records the owner and looping flag, then plays from the start at the given volume and pan.
void CAudio::StartSlot(sSoundSlot_t* slot, int owner, bool looping, int volume, int pan) {
    slot->owner = owner;
    slot->looping = looping;
    slot->restartMark = true;
    slot->sound->Play(0, looping, volume, pan);
}

// Re-applies the slot's stored model and coordinates at the current sound level. An environment
// source out of reach is set to -10000 and centred.
void CAudio::ApplyModel(sSoundSlot_t* slot) {
    switch (slot->model) {
        case kModelPlain:
            slot->sound->SetVolume(m_soundDecibels);
            break;
        case kModelDistance: {
            sPlacement_t p = AttenuationVol(m_soundVolume, slot->x0, slot->x1, slot->y0, slot->y1);
            slot->sound->SetPan(p.pan);
            slot->sound->SetVolume(p.volume);
            break;
        }
        case kModelUpdate: {
            sPlacement_t p = UpdateVol(m_soundVolume, slot->x0, slot->x1, slot->y0, slot->y1);
            slot->sound->SetPan(p.pan);
            slot->sound->SetVolume(p.volume);
            break;
        }
        case kModelEnvironment: {
            auto p = EnvironmentVol(m_soundVolume, slot->radius, slot->x0, slot->x1, slot->y0, slot->y1);
            slot->sound->SetPan(p ? p->pan : 0);
            slot->sound->SetVolume(p ? p->volume : -10000);
            break;
        }
    }
}

// Every 200 ticks the slots are compacted. Each stopping slot then fades one step, and once its
// volume reaches -6000 or lower it is stopped and leaves the list; the next link is read first.
// From volume 0 with fade step -1000 the steps give -1000, -3000 and then -6000, so the fade lasts
// three ticks.
void CAudio::TimerHandler() {
    GuardedVoid(audio::kSource, "CAudio::TimerHandler", audio::kLineTimerHandler, [&] {
        int* ticks = &AudioTimerState()[2];
        if (++*ticks >= kCompactEvery) {
            CompactSounds();
            *ticks = 0;
        }
        for (sSoundSlot_t* s = m_stoppingHead; s;) {
            sSoundSlot_t* next = s->nextStopping;
            if (s->sound->FadeStep() <= kStopVolume) {
                s->sound->Stop();
                RemoveStopping(s);
            }
            s = next;
        }
    });
}

// The last three arguments are ignored. A found slot whose buffer is gone is freed and loaded
// afresh; a slot that is already playing is left as it is.
void CAudio::Play(int category, int index, int owner, bool looping, int, int, int) {
    GuardedVoid(audio::kSource, "CAudio::Play", audio::kLinePlay, [&] {
        if (!m_systemReady || !m_soundSwitch || SoundName(category, index).empty()) return;
        sSoundSlot_t* slot = FindIdleSound(category, index, 0, 0);
        if (slot && !slot->sound->HasBuffer()) {
            ReleaseSlot(slot);
            slot = nullptr;
        }
        if (slot && IsPlaying(slot)) return;
        if (!slot) slot = LoadSound(category, index, looping, owner, 0, 0);
        if (!slot) return;
        // Cancels a pending fade, so the timer does not stop the restarted sound.
        RemoveStopping(slot);
        slot->model = kModelPlain;
        StartSlot(slot, owner, looping, m_soundDecibels, 0);
    });
}

// Environment sounds (category 9) take their radius from the configuration entry at index + 1 and
// are placed by EnvironmentVol. Other categories use AttenuationVol, guarded so that a failure
// yields no placement. With no placement nothing plays.
void CAudio::PlayEx(int category, int index, int owner, int x0, int x1, int y0, int y1, int, int, bool looping) {
    GuardedVoid(audio::kSource, "CAudio::PlayEx", audio::kLinePlayEx, [&] {
        if (!m_systemReady || !m_soundSwitch || SoundName(category, index).empty()) return;
        std::optional<sPlacement_t> placement;
        int radius = 0;
        if (category == kEnvironment) {
            radius = ParseTableNumber(m_config->Name(category, index + 1).c_str());
            placement = EnvironmentVol(m_soundVolume, radius, x0, x1, y0, y1);
        } else {
            placement = Guarded(audio::kSource, "CAudio::AttenuationVol", audio::kLineAttenuationVol,
                                std::optional<sPlacement_t>(),
                                [&] { return std::optional<sPlacement_t>(AttenuationVol(m_soundVolume, x0, x1, y0, y1)); });
        }
        if (!placement) return;
        sSoundSlot_t* slot = FindIdleSound(category, index, x1, y1);
        if (slot && !slot->sound->HasBuffer()) {
            ReleaseSlot(slot);
            slot = nullptr;
        }
        // An environment copy already playing at the same source position is only re-placed, not
        // restarted.
        bool inPlace = slot && IsPlaying(slot);
        if (!slot) slot = LoadSound(category, index, looping, owner, x1, y1);
        if (!slot) return;
        slot->model = category == kEnvironment ? kModelEnvironment : kModelDistance;
        slot->radius = radius;
        slot->x0 = x0, slot->x1 = x1, slot->y0 = y0, slot->y1 = y1;
        if (inPlace) {
            slot->sound->SetPan(placement->pan);
            slot->sound->SetVolume(placement->volume);
            return;
        }
        RemoveStopping(slot);
        StartSlot(slot, owner, looping, placement->volume, placement->pan);
    });
}

void CAudio::SetPan(int category, int index, int owner, int x0, int x1, int y0, int y1) {
    GuardedVoid(audio::kSource, "CAudio::SetPan", audio::kLineSetPan, [&] {
        if (sSoundSlot_t* slot = GetAudio(category, index, owner)) UpdateSoundPosition(slot, x0, x1, y0, y1);
    });
}

// Answers 1 when the slot is one of ours, is loaded, and was switched to the update model and
// re-placed. It answers 0 otherwise or on any exception.
int CAudio::UpdateSoundPosition(sSoundSlot_t* slot, int x0, int x1, int y0, int y1) {
    try {
        if (!slot || !IsOurLoadedSlot(slot)) return 0;
        slot->model = kModelUpdate;
        slot->x0 = x0, slot->x1 = x1, slot->y0 = y0, slot->y1 = y1;
        ApplyModel(slot);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Pushes the slot onto the head of the stopping list, where TimerHandler fades it. Callers check
// the stopping flag first, so a slot is never listed twice. A stop for owner 0 sets the owner to
// 1.
void CAudio::MarkStopping(sSoundSlot_t* slot, int owner) {
    slot->stopping = true;
    if (owner == 0) slot->owner = 1;
    slot->nextStopping = m_stoppingHead;
    m_stoppingHead = slot;
    if (!m_stoppingTail) m_stoppingTail = slot;
}

void CAudio::Stop(int category, int index, int owner) {
    GuardedVoid(audio::kSource, "CAudio::Stop", audio::kLineStop, [&] {
        // The newest copy that still plays, so older copies can be stopped too.
        for (sSoundSlot_t& s : m_loaded) {
            if (s.category != category || s.index != index || (owner != 0 && s.owner != owner)) continue;
            if (!IsPlaying(&s) || s.stopping) continue;
            MarkStopping(&s, owner);
            return;
        }
    });
}

// Each playing slot not already fading is marked with owner 0, so each one gets owner 1.
void CAudio::StopAll() {
    GuardedVoid(audio::kSource, "CAudio::StopAll", audio::kLineStopAll, [&] {
        for (sSoundSlot_t& s : m_loaded) {
            if (IsPlaying(&s) && !s.stopping) MarkStopping(&s, 0);
        }
    });
}
