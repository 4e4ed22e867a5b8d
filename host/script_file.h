// The script a run plays (--script): read whole, parsed, and checked against the settings
// before anything starts, so that a bad one costs the player nothing but one line.
//
// Who calls: host::Run, once, on the main thread.
#pragma once

#include <optional>
#include <string>

#include "host/runs/script.h"
#include "host/settings.h"

namespace host {

// The script the settings name (an empty one when none); a run file (host/runs/run_file.h)
// plays as its keys and stops where the run did. nullopt with one line in *error for
// a file that cannot be read, is larger than 16 MB or is malformed ("PATH:LINE: what"), or
// that takes snapshots when the snapshot folder is not a folder.
std::optional<Script> LoadScript(const Settings& settings, std::string* error);

}  // namespace host
