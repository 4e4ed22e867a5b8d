// Runs a piece of DOS code as its own process on a fresh fast machine, the way the game runs:
// whatever it writes to standard output and error is captured, and the runtime's exit
// (pc::exit) becomes the child's real exit status.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "machine/machine.h"
#include "machine/pc.h"

struct ChildResult {
  int status = -1;  // the exit status, or -1 when the child died of a signal
  std::string out;
  std::string err;
};

inline std::string SlurpFd(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// body runs in the child with a machine bound; its result is the status if it returns.
inline ChildResult RunInChild(const std::function<int(machine::Machine&)>& body) {
  char out_name[] = "/tmp/vx-child-out-XXXXXX";
  char err_name[] = "/tmp/vx-child-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  unlink(out_name);
  unlink(err_name);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    int status;
    {
      machine::Machine m(machine::Config{machine::ClockMode::kFast, 0});
      machine::Machine::Bind bind(m);
      try {
        status = body(m);
      } catch (const pc::ProcessExit& e) {
        status = e.status;
      }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status & 0xFF);
  }
  ChildResult r;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = SlurpFd(out_fd);
  r.err = SlurpFd(err_fd);
  return r;
}
