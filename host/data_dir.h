// Where the game's data files are, whatever the working directory: the folder the settings
// name (--data), else the one the build makes beside the program (build/run next to
// build/vexalune), else the installed one relative to the program (bin/../share/vexalune),
// so that an installed tree still works after it has been moved.
//
// Who calls: host::Run, once, before the machine is made; the program then runs with that
// folder as its working directory, as a DOS game ran from its own folder.
#pragma once

#include <string>

namespace host {

// The folder the running executable is in (from /proc/self/exe), or "" when unknown.
std::string ExecutableDir();

// The data folder for `chosen` (the --data setting, "" when not set) and the program's
// folder `exe_dir`. "" when none is found: the working directory is left as it is, and the
// game says which file it misses.
std::string FindDataDir(const std::string& chosen, const std::string& exe_dir);

}  // namespace host
