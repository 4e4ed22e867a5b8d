/*
 * Forks a child whose standard output and error go to two files, then polls it from the parent
 * until it ends or outlives its limit. The files are read back only after the child has been
 * reaped, so its output is complete by then.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Result RunProgram(const fs::path& dir, const std::string& exe, std::vector<std::string> args,
                  std::vector<std::string> env, long long hang_ms, const Watch& watch) {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, because a relative dir would no longer lead to these files afterwards.
    // A relative exe, by contrast, is looked up from inside dir.
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    execve(exe.c_str(), argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
  }
  int ws = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (waitpid(pid, &ws, WNOHANG) == pid) break;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (watch) watch(pid, ms);
    if (ms > hang_ms) {  // a hang is a failure, not a stuck test run
      kill(pid, SIGKILL);
      waitpid(pid, &ws, 0);
      ADD_FAILURE() << exe << " hung";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Result r;
  // A program killed by SIGKILL (9) reports 137.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

}  // namespace test_support
