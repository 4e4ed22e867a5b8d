// Writes a run file (host/runs/run_file.h) as the game is played: the header at power-on,
// each key line as its bytes reach the keyboard controller, the footer when the program
// stops. The file gets what was played at least once a second of machine time, whole lines
// only after a failed write (the file is cut back to the last one), so a run killed or cut
// off stays a valid, unfinished run.
//
// Who calls: the host, for each machine's life it keeps (host/kept_runs.h) or takes over
// (the replay viewer): Open before power-on, Attach to the machine, End right after the
// program stops (before its clean-ups), Close after power-off; all on the main thread, where
// the machine calls it as a frame sink and through the keyboard's push observer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/runs/line_file.h"
#include "host/runs/run_file.h"
#include "machine/machine.h"

namespace host {

class RunWriter : public machine::FrameSink {
 public:
  RunWriter();
  ~RunWriter() override;
  // Creates the file with its header. False (reported) when it cannot.
  bool Open(const std::string& path, const std::string& header);
  // Hears the machine's keys (and passes each byte on to also, when given) and frames.
  void Attach(machine::Machine& m, std::function<void(std::uint64_t, std::uint8_t)> also = nullptr);
  void Detach();
  void OnByte(std::uint64_t time_us, std::uint8_t byte);
  // Every frame as it is scanned out, but never one to wake a paced machine for: a frame the
  // machine comes to anyway is enough (the last before the end is whichever came last).
  bool WantsFrame(std::uint64_t frame, std::uint64_t time_us) override;
  void OnScanOut(const machine::ScanOut& frame) override;
  // The footer: the program stopped now, with this score and level.
  void End(std::uint64_t now_us, int score, int level);
  // Detaches, flushes and syncs; false when the file could not be written whole (reported).
  bool Close();

  bool ended() const { return ended_; }
  const RunFooter& footer() const { return footer_; }
  const std::string& path() const { return file_.path(); }

 private:
  void FinishPending();
  void WriteRepeats();

  LineFile file_{"the run"};
  machine::Machine* machine_ = nullptr;
  std::function<void(std::uint64_t, std::uint8_t)> also_;

  // Bytes at one machine time, not yet written: more may come at the same time.
  bool pending_ = false;
  RunKey pending_key_;
  // The key line written last, which a "*" line repeats.
  bool can_repeat_ = false;
  RunKey last_key_;
  std::int64_t last_retrace_ = -1;
  std::int64_t last_step_ = 0;  // its retraces after the line before it
  std::uint64_t last_offset_ = 0;
  std::uint64_t repeats_ = 0;

  std::unique_ptr<machine::ScanOut> last_frame_;  // the last frame scanned out
  std::uint64_t frames_since_flush_ = 0;
  bool ended_ = false;
  RunFooter footer_;
};

}  // namespace host
