/*
 * Builds and binds one machine, then attaches the outputs and the script player before the front
 * end starts, so neither misses what follows the start. The program runs under Guarded, which
 * turns a pc::ProcessExit thrown below it into a plain status. Afterwards the front end stops
 * first, and the player and the outputs detach while the machine still exists.
 */
#include "host/session.h"

#include <optional>

#include "host/runs/script_player.h"
#include "host/signals.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace host {
namespace {

// Runs f, turning the runtime's exit into its status.
template <typename F>
std::optional<int> Guarded(F f) {
  try {
    f();
    return std::nullopt;
  } catch (const pc::ProcessExit& e) {
    return e.status;
  }
}

}  // namespace

std::optional<int> RunMachine(Program program, const Settings& settings, Script script, std::int64_t boot_time_s,
               FrontEnd& front_end, Outputs* outputs, LifeObserver* observer,
               std::shared_ptr<machine::Pacer> pacer) {
  machine::Config config{settings.clock, boot_time_s};
  config.pacer = std::move(pacer);
  machine::Machine m(config);
  machine::Machine::Bind bind(m);
  if (outputs) outputs->Attach(m);
  ScriptPlayer player(std::move(script), settings.snap_dir.empty() ? "." : settings.snap_dir);
  player.Attach(m);
  if (!front_end.Start(m)) {
    player.Detach();
    if (outputs) outputs->Detach();
    return std::nullopt;
  }
  signals::Attach(&m);
  if (observer) observer->Started(m);

  int status = 0;
  // An exit by exception skips the assignment inside the lambda, so the thrown status is taken in
  // its place.
  if (std::optional<int> exited = Guarded([&] { status = program(); })) status = *exited;
  if (observer) observer->Stopped(m, status);
  signals::Leaving();
  // Every way out runs the clean-ups; one that itself exits sets the status no further.
  Guarded([&] { m.RunCleanups(); });

  front_end.Stop();
  if (observer) observer->Ending(m);
  signals::Attach(nullptr);
  player.Detach();
  if (outputs) outputs->Detach();
  return status;
}

}  // namespace host
