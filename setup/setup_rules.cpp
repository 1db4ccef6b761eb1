#include "setup/setup_rules.h"

#include "common/held_file_wait.h"
#include "common/key_walk.h"
#include "platform/file_removal.h"
#include "res/version.h"

namespace setup {

namespace {

using key_walk::Walk;

constexpr std::uint32_t kClearing =
    platform::kTreeQueryValue | platform::kTreeSetValue | platform::kTreeEnumerateSubKeys | platform::kTreeDelete;

// A step's outcome as the caller hears it: nothing there, or a link left alone, is no failure.
std::int32_t StatusOf(Walk walk, std::int32_t error) { return walk == Walk::kFailed ? (error != 0 ? error : 1) : 0; }

}  // namespace

std::int32_t RemoveTheAccountsVerb() {
    platform::OpenedTreeKey verb;
    std::int32_t error = 0;
    const Walk found = key_walk::OpenPath(platform::kTreeCurrentUser, u"Software\\Classes\\" MIREL_VERB_KEY, kClearing,
                                          verb, error);
    if (found != Walk::kDone) return StatusOf(found, error);
    platform::OpenedTreeKey command;
    Walk walk = key_walk::OpenPath(verb.get(), u"command", kClearing, command, error);
    if (walk == Walk::kDone) {
        const char16_t* const commandValues[] = {u""};
        walk = key_walk::RemoveValuesAndEmptyKey(command.get(), commandValues, 1, error);
    }
    if (walk == Walk::kFailed) return StatusOf(walk, error);
    command.reset();
    static constexpr char16_t kHidingMark[] = u"" MIREL_HIDING_MARK_VALUE;
    const char16_t* const verbValues[] = {u"", u"LegacyDisable", kHidingMark};
    walk = key_walk::RemoveValuesAndEmptyKey(verb.get(), verbValues, 3, error);
    return StatusOf(walk, error);
}

Removal MakeRoomFor(const char16_t* file, const char16_t* folder) {
    unsigned long pause = held_file::kFirstPauseMs;
    for (unsigned long waited = 0;;) {
        if (!platform::PathExists(file)) return Removal::kGone;
        const std::int32_t status = platform::DeleteOneFile(file);
        if (status == 0 || status == platform::kFileNotFound || status == platform::kPathNotFound) return Removal::kGone;
        const unsigned long now = held_file::PauseNow(pause, waited);
        if (now == 0) break;
        platform::PauseFor(now);
        waited += now;
        pause *= 2;
    }
    // A running image may be renamed, though not deleted: only the set-aside name waits for the
    // restart, so a new installation before it keeps its own file.
    char16_t aside[platform::kPathCapacity];
    if (platform::FreeNameIn(folder, aside) == 0 && platform::RenameOneFile(file, aside) == 0)
        return platform::RemoveAtRestart(aside) == 0 ? Removal::kSetAside : Removal::kLeft;
    return Removal::kLeft;
}

// Opened without sharing its removal, a file cannot even be renamed: only its installed name can
// wait for the restart (the next installation takes that mark back).
Removal RemoveOrSetAside(const char16_t* file, const char16_t* folder) {
    const Removal made = MakeRoomFor(file, folder);
    if (made != Removal::kLeft || !platform::PathExists(file)) return made;
    return platform::RemoveAtRestart(file) == 0 ? Removal::kHeld : Removal::kLeft;
}

}  // namespace setup
