/*
 * Computes 64-bit FNV-1a digests of a frame and of a fixed list of data files, and prints them as
 * text. The result depends on the order in which bytes are added, so reordering fields or file
 * names changes the digests.
 */
#include "host/runs/digest.h"

#include <cstdio>

namespace host {

void Fnv64::Add(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    h_ ^= p[i];
    h_ *= 0x100000001b3ull;
  }
}

std::string DigestText(std::uint64_t digest) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

std::uint64_t FrameDigest(const machine::ScanOut& frame) {
  Fnv64 h;
  h.Add(&frame.mode, 1);
  h.Add(frame.pixels.data(), frame.pixels.size());
  h.Add(frame.dac.data(), frame.dac.size());
  return h.value();
}

std::uint64_t DataDigest() {
  static const char* const kFiles[] = {"vexalune.pal", "stars.gif", "ship.gif",  "meteor.gif",
                                       "standard.fnt", "boom.wav",  "m_exp.wav", "aurora.mod"};
  Fnv64 h;
  for (const char* name : kFiles) {
    // The added 1 takes in the terminating zero, which marks where the name ends.
    h.Add(name, std::char_traits<char>::length(name) + 1);
    std::uint64_t size = 0;
    // The bytes get their own hash because the size, known only after reading, goes in first.
    Fnv64 body;
    if (std::FILE* f = std::fopen(name, "rb")) {
      char buf[65536];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        body.Add(buf, n);
        size += n;
      }
      std::fclose(f);
    }
    h.Add(&size, sizeof size);
    const std::uint64_t b = body.value();
    h.Add(&b, sizeof b);
  }
  return h.value();
}

}  // namespace host
