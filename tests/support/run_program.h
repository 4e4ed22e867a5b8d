// Running a real executable from a test: in a folder of the test's own, with exactly the
// arguments and environment given, its standard output and error caught in files there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// The whole file, or "" when it cannot be read.
std::string Slurp(const std::filesystem::path& p);

// Called every 2 ms while the program runs, with its pid and the milliseconds since it
// started (to signal it, say).
using Watch = std::function<void(pid_t pid, long long ms)>;

// Runs exe in dir with args after argv[0] and only the variables in env, its output going to
// dir/stdout and dir/stderr. A program still running after hang_ms is killed and the test
// fails.
Result RunProgram(const std::filesystem::path& dir, const std::string& exe, std::vector<std::string> args,
                  std::vector<std::string> env, long long hang_ms, const Watch& watch = nullptr);

}  // namespace test_support
