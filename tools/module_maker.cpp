#include "tools/module_maker.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/fixed_math.h"

namespace maker {
namespace {

// ---- notes and the file layout ----

// ProTracker periods of C-1 .. B-3 (finetune 0): 36 notes.
constexpr int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                              428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                              214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// At period 428 (C-2) the Amiga plays 3546895 / 428 = 8287 samples a second.
constexpr int kSampleRate = 8287;

// Musical notes are numbered octave * 12 + semitone, so C4 (middle C) is 48.
constexpr int Note(int octave, int semitone) { return octave * 12 + semitone; }

struct Cell {
  int instrument = 0;  // 1-based, 0 = none
  int note = -1;       // index into kPeriods, -1 = none
  int effect = 0;
  int param = 0;
};
using Pattern = std::array<std::array<Cell, 4>, 64>;

constexpr int kDrums = 0, kBass = 1, kLead = 2, kChords = 3;  // channels

struct Instrument {
  const char* name;
  std::vector<std::int8_t> data;  // even length
  int volume;                     // 0..64
  int loop_start = 0;             // bytes, even
  int loop_length = 0;            // bytes, even; 0 = plays once
  int c2_octave = 0;              // the musical octave whose C sounds at C-2 (tuned ones)
};

enum InstrumentId { kInsBass = 1, kInsLead, kInsChord, kInsKick, kInsSnare, kInsHat, kInsCrash };

// ---- instruments ----

// A tuned instrument of `cycles` single-cycle waves of `cycle` bytes loops over its last
// `loop` cycles, so the loop points fall on cycle boundaries and never click.
Instrument Tuned(Instrument ins, int cycle, int cycles, int loop, int c2_octave) {
  ins.loop_start = (cycles - loop) * cycle;
  ins.loop_length = loop * cycle;
  ins.c2_octave = c2_octave;
  return ins;
}

std::vector<std::int8_t> ToBytes(const std::vector<std::int32_t>& v, int peak) {
  std::int32_t max = 1;
  for (std::int32_t x : v) max = std::abs(x) > max ? std::abs(x) : max;
  std::vector<std::int8_t> out;
  for (std::int32_t x : v) {
    const std::int64_t s = static_cast<std::int64_t>(x) * peak;
    // Round to nearest, symmetric about 0, so silence stays exactly 0.
    const std::int64_t r = s >= 0 ? (s + max / 2) / max : -((-s + max / 2) / max);
    out.push_back(static_cast<std::int8_t>(Clamp(static_cast<std::int32_t>(r), -127, 127)));
  }
  if (out.size() & 1) out.push_back(0);
  return out;
}

// A tuned instrument built cycle by cycle. Each cycle is `cycle` samples (a power of two, so
// the pitch is exact in period terms) and a sum of harmonics; `shape(c, h)` gives harmonic
// h's amplitude (Q8, may be 0) in cycle c. The last `loop_cycles` cycles are identical and
// form the loop, so the loop joins without a seam.
template <typename Shape>
std::vector<std::int32_t> Harmonic(int cycle, int cycles, int loop_cycles, int harmonics, Shape shape) {
  std::vector<std::int32_t> out;
  const std::uint32_t step = static_cast<std::uint32_t>((1ULL << 32) / static_cast<unsigned>(cycle));
  for (int c = 0; c < cycles; ++c) {
    const int cc = c < cycles - loop_cycles ? c : cycles - loop_cycles;
    for (int i = 0; i < cycle; ++i) {
      std::int64_t sum = 0;
      for (int h = 1; h <= harmonics; ++h) {
        const std::int32_t a = shape(cc, h);
        if (a) sum += static_cast<std::int64_t>(Sine(step * static_cast<std::uint32_t>(h * i))) * a;
      }
      out.push_back(static_cast<std::int32_t>(sum >> 8));
    }
  }
  return out;
}

Instrument MakeBass() {
  // A plucked saw: bright at the attack, mellowing over 40 cycles to a round sustain.
  constexpr int kCycle = 64, kCycles = 44, kLoop = 4;
  auto shape = [](int c, int h) {
    const int bright = 215 - c * 2;  // Q8 per harmonic step
    const int level = 256 - c * 3;   // amplitude falls to about 55%
    std::int64_t a = 256 * level / 256 / h;
    for (int k = 1; k < h; ++k) a = a * bright / 256;
    return static_cast<std::int32_t>(a);
  };
  auto raw = Harmonic(kCycle, kCycles, kLoop, 12, shape);
  return Tuned({"bass", ToBytes(raw, 118), 34}, kCycle, kCycles, kLoop, 3);
}

Instrument MakeLead() {
  // A soft square with a little second harmonic: hollow and singing, for the melody.
  constexpr int kCycle = 32, kCycles = 24, kLoop = 8;
  auto shape = [](int c, int h) {
    static constexpr int kOdd[] = {0, 256, 60, 90, 22, 48, 12, 28, 6, 14, 0, 6, 0, 0, 0, 0};
    int a = kOdd[h];
    // A touch brighter in the first cycles, for the attack.
    if (c < 8 && h > 2) a = a * (16 - c) / 8;
    return static_cast<std::int32_t>(a);
  };
  auto raw = Harmonic(kCycle, kCycles, kLoop, 13, shape);
  // Fade in over two cycles so each note starts softly.
  for (std::size_t i = 0; i < 64 && i < raw.size(); ++i) raw[i] = raw[i] * static_cast<std::int32_t>(i) / 64;
  return Tuned({"lead", ToBytes(raw, 110), 42}, kCycle, kCycles, kLoop, 4);
}

Instrument MakeChord() {
  // A glassy pluck (triangle plus octave) that decays to a quiet ring: retriggered in eighths
  // with the arpeggio running, it pulses like a chord on a small synth.
  constexpr int kCycle = 32, kCycles = 64, kLoop = 4;
  auto shape = [](int c, int h) {
    static constexpr int kTri[] = {0, 256, 70, 28, 30, 10, 7, 0, 4, 0, 0};
    const int level = 256 - c * 170 / 60;
    return static_cast<std::int32_t>(kTri[h] * Clamp(level, 86, 256) / 256);
  };
  auto raw = Harmonic(kCycle, kCycles, kLoop, 9, shape);
  for (std::size_t i = 0; i < 16; ++i) raw[i] = raw[i] * static_cast<std::int32_t>(i) / 16;
  return Tuned({"chords", ToBytes(raw, 112), 26}, kCycle, kCycles, kLoop, 4);
}

// Drums end with a short fade to exact zero, so a cut-off drum never clicks.
void FadeEnds(std::vector<std::int32_t>& v, int in, int out) {
  const int n = static_cast<int>(v.size());
  for (int i = 0; i < n; ++i) {
    if (i < in) v[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)] * i / in;
    const int left = n - 1 - i;
    if (left < out) v[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)] * left / out;
  }
}

Instrument MakeKick() {
  // A sine falling from 150 Hz to 45 Hz with a fast decay: played at C-2, 8287 Hz.
  const int n = kSampleRate * 3 / 10;
  std::vector<std::int32_t> v;
  std::uint32_t phase = 0;
  std::uint64_t step = ((150ULL << 32) / kSampleRate) << 8;
  const std::uint64_t floor = ((45ULL << 32) / kSampleRate) << 8;
  std::int64_t env = 1 << 16;
  for (int i = 0; i < n; ++i) {
    phase += static_cast<std::uint32_t>(step >> 8);
    if (step > floor) step = step * 65000 >> 16;
    if (i > 60) env = env * 65200 >> 16;
    // A little drive rounds the sine towards a square, for punch on small speakers.
    std::int32_t s = Sine(phase);
    s = Clamp(s * 3 / 2, -32767, 32767);
    v.push_back(static_cast<std::int32_t>(s * env >> 16));
  }
  FadeEnds(v, 2, 200);
  return {"kick", ToBytes(v, 124), 64};
}

Instrument MakeSnare() {
  // Noise over a short 190 Hz body; made at 16574 Hz and played at C-3.
  const int rate = kSampleRate * 2, n = rate * 22 / 100;
  std::vector<std::int32_t> v;
  Rng rng(0x5A4Eu);
  std::uint32_t phase = 0;
  const std::uint32_t step = static_cast<std::uint32_t>((190ULL << 32) / static_cast<unsigned>(rate));
  std::int64_t env = 1 << 16, tone_env = 1 << 16;
  std::int32_t prev = 0;
  for (int i = 0; i < n; ++i) {
    phase += step;
    const std::int32_t white = rng.Signed16();
    const std::int32_t bright = white - prev / 2;  // tilt towards the highs
    prev = white;
    if (i > 80) env = env * 65300 >> 16;
    tone_env = tone_env * 65100 >> 16;
    const std::int64_t s = bright * env / 65536 * 3 / 4 + Sine(phase) * tone_env / 65536;
    v.push_back(static_cast<std::int32_t>(s));
  }
  FadeEnds(v, 2, 300);
  return {"snare", ToBytes(v, 120), 50};
}

Instrument MakeNoiseCymbal(const char* name, int length_ms, int decay_q16, int volume, std::uint32_t seed) {
  // High-passed noise (the difference of successive values) with an exponential decay.
  const int rate = kSampleRate * 2, n = rate * length_ms / 1000;
  std::vector<std::int32_t> v;
  Rng rng(seed);
  std::int32_t prev = 0;
  std::int64_t env = 1 << 16;
  for (int i = 0; i < n; ++i) {
    const std::int32_t white = rng.Signed16();
    const std::int32_t high = white - prev;
    prev = white;
    env = env * decay_q16 >> 16;
    v.push_back(static_cast<std::int32_t>(high * env >> 16));
  }
  FadeEnds(v, 2, n / 5);
  return {name, ToBytes(v, 100), volume};
}

std::vector<Instrument> MakeInstruments() {
  std::vector<Instrument> list;
  list.push_back(MakeBass());
  list.push_back(MakeLead());
  list.push_back(MakeChord());
  list.push_back(MakeKick());
  list.push_back(MakeSnare());
  list.push_back(MakeNoiseCymbal("hat", 60, 64000, 30, 0x4A7u));
  list.push_back(MakeNoiseCymbal("crash", 900, 65440, 30, 0xC4A5u));
  return list;
}

// ---- the song ----

struct Chord {
  int root;  // semitone of the root, 0 = C
  int third, fifth;  // arpeggio steps in semitones
};
constexpr int kC = 0, kD = 2, kE = 4, kF = 5, kG = 7, kA = 9;
constexpr Chord kAm{kA, 3, 7}, kF_{kF, 4, 7}, kC_{kC, 4, 7}, kG_{kG, 4, 7}, kEm{kE, 3, 7},
    kDm{kD, 3, 7}, kE_{kE, 4, 7};

struct Section {
  std::array<Chord, 4> chords;  // one a bar
  const char* drums;            // a letter a bar: see Drums()
  const char* melody;           // lead tokens "E5:4" (note:rows), ".:4" a rest; "" = silent
  char feel;                    // 'v' verse, 'c' chorus (the bass pushes), 'b' the break:
                                // sparser bass and chords, a softer lead
  bool calm() const { return feel == 'b'; }
};

// 9 sections, 4 bars each.
const Section kSong[] = {
    // 0: intro - the groove alone; a crash and hats first, the kit joins in bar 3.
    {{kAm, kF_, kC_, kG_}, "OHFX", "", 'v'},
    // 1: the theme.
    {{kAm, kF_, kC_, kG_}, "FFFF",
     "E5:4 A4:2 C5:2 E5:4 D5:2 C5:2  A4:6 C5:2 F5:4 E5:2 C5:2  G4:4 C5:2 E5:2 G5:4 F5:2 E5:2  "
     "D5:8 B4:4 G4:4",
     'v'},
    // 2: the theme answered, climbing towards the chorus.
    {{kAm, kF_, kC_, kG_}, "FFFX",
     "E5:4 A4:2 C5:2 E5:4 D5:2 C5:2  A4:4 C5:2 F5:2 A5:4 G5:2 F5:2  E5:4 G5:2 E5:2 C5:4 D5:2 E5:2  "
     "D5:6 B4:2 G4:2 A4:2 B4:2 D5:2",
     'v'},
    // 3: chorus.
    {{kF_, kG_, kEm, kAm}, "CFFF",
     "C5:2 F5:2 A5:6 G5:2 F5:2 E5:2  D5:2 G5:2 B5:6 A5:2 G5:2 F5:2  E5:4 G5:4 B5:4 A5:2 G5:2  "
     "A5:10 .:2 E5:2 G5:2",
     'c'},
    // 4: chorus again, resolving.
    {{kF_, kG_, kEm, kAm}, "FFFX",
     "C5:2 F5:2 A5:6 G5:2 F5:2 E5:2  D5:2 G5:2 B5:6 A5:2 B5:2 A5:2  G5:4 E5:2 G5:2 B5:4 G5:2 E5:2  "
     "A5:12 .:4",
     'c'},
    // 5: the break - long notes over a thinner texture, turning to E for the way back.
    {{kDm, kEm, kF_, kE_}, "BBBX", "F5:8 E5:4 D5:4  E5:8 D5:4 B4:4  C5:8 A4:4 C5:4  B4:8 G#4:4 B4:2 D5:2",
     'b'},
    // 6: the theme in running figures, an octave of energy higher.
    {{kAm, kF_, kC_, kG_}, "CFFF",
     "A5:2 E5:2 C5:2 E5:2 A5:4 B5:2 A5:2  A5:2 F5:2 C5:2 F5:2 A5:4 G5:2 F5:2  "
     "G5:2 E5:2 C5:2 E5:2 G5:4 A5:2 G5:2  B5:6 A5:2 G5:4 D5:4",
     'v'},
    // 7: the last chorus, landing on the tonic.
    {{kF_, kG_, kEm, kAm}, "CFFX",
     "C5:2 F5:2 A5:6 G5:2 F5:2 E5:2  D5:2 G5:2 B5:6 A5:2 G5:2 B5:2  B5:4 A5:2 G5:2 E5:4 G5:4  A5:16",
     'c'},
    // 8: turnaround - down through F and G to E, which leads back into the intro's A minor.
    {{kF_, kG_, kE_, kE_}, "FFFX", ".:4 A5:4 G5:4 F5:4  E5:4 D5:4 B4:4 D5:4  E5:6 D5:2 B4:4 G#4:4  B4:8 .:8",
     'c'},
};

int ParseNote(std::string_view t) {
  static constexpr int kLetters[7] = {kA, 11, kC, kD, kE, kF, kG};  // A B C D E F G
  int semitone = kLetters[t[0] - 'A'];
  std::size_t i = 1;
  if (t[i] == '#') {
    ++semitone;
    ++i;
  }
  return Note(t[i] - '0', semitone);
}

// A musical note to a period index for an instrument whose C-2 is octave `c2_octave`'s C.
int PeriodIndex(int note, int c2_octave) {
  const int index = note - Note(c2_octave, 0) + 12;
  return Clamp(index, 0, 35);
}

void PutDrum(Pattern& p, int row, int instrument, int volume) {
  Cell& c = p[static_cast<std::size_t>(row)][kDrums];
  c.instrument = instrument;
  c.note = instrument == kInsKick ? 12 : 24;  // kick at its own rate, the rest an octave up
  if (volume >= 0) {
    c.effect = 0xC;
    c.param = volume;
  }
}

void Drums(Pattern& p, int bar, char style) {
  const int r = bar * 16;
  switch (style) {
    case 'O':  // the opening bar: a crash, then hats
      PutDrum(p, r + 0, kInsCrash, -1);
      for (int i = 2; i < 16; i += 2) PutDrum(p, r + i, kInsHat, (i % 4 == 0) ? 40 : 22);
      break;
    case 'H':  // hats alone
      for (int i = 0; i < 16; i += 2) PutDrum(p, r + i, kInsHat, (i % 4 == 0) ? 40 : 22);
      break;
    case 'B':  // the break: kick, a soft hat, one snare
      PutDrum(p, r + 0, kInsKick, -1);
      PutDrum(p, r + 6, kInsHat, 16);
      PutDrum(p, r + 8, kInsHat, 28);
      PutDrum(p, r + 12, kInsSnare, 36);
      PutDrum(p, r + 14, kInsHat, 16);
      break;
    case 'X':  // fill: a snare roll swelling into the next bar
      PutDrum(p, r + 0, kInsKick, -1);
      PutDrum(p, r + 2, kInsHat, -1);
      PutDrum(p, r + 4, kInsSnare, -1);
      PutDrum(p, r + 6, kInsHat, -1);
      PutDrum(p, r + 8, kInsKick, -1);
      for (int i = 9; i < 16; ++i) PutDrum(p, r + i, kInsSnare, 20 + (i - 9) * 6);
      break;
    case 'C':  // a crash to open a section, then the beat
    case 'F':  // the beat: kick on 1 and 3 with a push before 3, snare on 2 and 4
    default:
      PutDrum(p, r + 0, style == 'C' ? kInsCrash : kInsKick, -1);
      PutDrum(p, r + 2, kInsHat, -1);
      PutDrum(p, r + 4, kInsSnare, -1);
      PutDrum(p, r + 6, kInsHat, -1);
      PutDrum(p, r + 8, kInsKick, -1);
      PutDrum(p, r + 10, kInsHat, -1);
      PutDrum(p, r + 11, kInsKick, 40);
      PutDrum(p, r + 12, kInsSnare, -1);
      PutDrum(p, r + 14, kInsHat, -1);
      PutDrum(p, r + 15, kInsHat, 14);
      break;
  }
}

void Bass(Pattern& p, int bar, Chord chord, bool calm, bool push) {
  // Roots sit in octave 2 (A2 = 110 Hz); C is taken an octave up so the line stays in one span.
  const int root = Note(chord.root >= kC && chord.root < kD ? 3 : 2, chord.root);
  struct Step { int row, offset; };
  // Verses drive in straight eighths; choruses push in a 3-3-2 figure; the break holds.
  static constexpr Step kDrive[] = {{0, 0}, {2, 0}, {4, 12}, {6, 0}, {8, 0}, {10, 7}, {12, 12}, {14, 7}};
  static constexpr Step kPush[] = {{0, 0}, {3, 0}, {6, 12}, {8, 0}, {10, 7}, {11, 0}, {14, 12}};
  static constexpr Step kCalm[] = {{0, 0}, {8, 7}, {12, 12}};
  auto put = [&](const Step* steps, int n) {
    for (int i = 0; i < n; ++i) {
      Cell& c = p[static_cast<std::size_t>(bar * 16 + steps[i].row)][kBass];
      c.instrument = kInsBass;
      c.note = PeriodIndex(root + steps[i].offset, 3);
    }
  };
  if (calm)
    put(kCalm, 3);
  else if (push)
    put(kPush, 7);
  else
    put(kDrive, 8);
}

void Chords(Pattern& p, int bar, Chord chord, bool calm) {
  // An octave under the melody, so the two do not crowd each other.
  const int root = Note(3, chord.root);
  for (int i = 0; i < 16; ++i) {
    Cell& c = p[static_cast<std::size_t>(bar * 16 + i)][kChords];
    // The arpeggio runs on every row; the note is struck again each eighth (each quarter in
    // the break).
    c.effect = 0x0;
    c.param = (chord.third << 4) | chord.fifth;
    if (i % (calm ? 4 : 2) == 0) {
      c.instrument = kInsChord;
      c.note = PeriodIndex(root, 4);
    }
  }
}

void Melody(Pattern& p, const char* text, bool calm) {
  std::string_view s(text);
  int row = 0;
  std::size_t pos = 0;
  while (pos < s.size() && row < 64) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (pos >= s.size()) break;
    std::size_t end = s.find(' ', pos);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view token = s.substr(pos, end - pos);
    pos = end;
    const std::size_t colon = token.find(':');
    const int len = std::atoi(std::string(token.substr(colon + 1)).c_str());
    Cell& first = p[static_cast<std::size_t>(row)][kLead];
    if (token[0] == '.') {
      first.effect = 0xC;  // a rest: silence the held note
      first.param = 0;
    } else {
      first.instrument = kInsLead;
      first.note = PeriodIndex(ParseNote(token.substr(0, colon)), 4);
      if (calm) {
        first.effect = 0xC;
        first.param = 26;
      }
      // Long notes sing with a gentle vibrato after they have sounded plain for two rows.
      for (int k = 2; k < len && row + k < 64; ++k) {
        Cell& c = p[static_cast<std::size_t>(row + k)][kLead];
        c.effect = 0x4;
        c.param = k == 2 ? 0x43 : 0x00;  // 0 keeps the last speed and depth
      }
    }
    row += len;
  }
}

Pattern MakePattern(const Section& s, bool first) {
  Pattern p{};
  for (int bar = 0; bar < 4; ++bar) {
    Drums(p, bar, s.drums[bar]);
    Bass(p, bar, s.chords[static_cast<std::size_t>(bar)], s.calm(), s.feel == 'c');
    Chords(p, bar, s.chords[static_cast<std::size_t>(bar)], s.calm());
  }
  Melody(p, s.melody, s.calm());
  if (first) {
    // Speed 6 and 125 BPM are ProTracker's defaults; say so anyway, on the silent lead.
    p[0][kLead].effect = 0xF;
    p[0][kLead].param = 6;
    p[1][kLead].effect = 0xF;
    p[1][kLead].param = 125;
    // ProTracker pans its channels hard left and right, which puts the bass in one ear; the
    // 8xx panning that PC players honour brings every part in towards the middle. Set once,
    // at the top of the song, it holds through every loop. The chords give up the arpeggio
    // of this one row for it (its first tick is the root either way).
    p[0][kBass].effect = 0x8;
    p[0][kBass].param = 0x80;
    p[1][kDrums].effect = 0x8;
    p[1][kDrums].param = 0x68;
    p[2][kLead].effect = 0x8;
    p[2][kLead].param = 0xA0;
    p[0][kChords].effect = 0x8;
    p[0][kChords].param = 0x50;
  }
  return p;
}

void PutName(std::vector<std::uint8_t>& out, std::string_view name, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}
void PutWordBE(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> MakeModule() {
  const std::vector<Instrument> instruments = MakeInstruments();
  std::vector<std::uint8_t> out;
  PutName(out, "aurora", 20);
  for (int i = 0; i < 31; ++i) {
    if (i < static_cast<int>(instruments.size())) {
      const Instrument& ins = instruments[static_cast<std::size_t>(i)];
      PutName(out, ins.name, 22);
      PutWordBE(out, static_cast<int>(ins.data.size() / 2));
      out.push_back(0);  // finetune
      out.push_back(static_cast<std::uint8_t>(ins.volume));
      PutWordBE(out, ins.loop_start / 2);
      PutWordBE(out, ins.loop_length ? ins.loop_length / 2 : 1);  // 1 word = no loop
    } else {
      PutName(out, "", 22);
      PutWordBE(out, 0);
      out.push_back(0);
      out.push_back(0);
      PutWordBE(out, 0);
      PutWordBE(out, 1);
    }
  }
  constexpr int kSections = static_cast<int>(sizeof kSong / sizeof kSong[0]);
  out.push_back(static_cast<std::uint8_t>(kSections));  // song length in orders
  out.push_back(127);                                   // restart byte, as ProTracker writes it
  for (int i = 0; i < 128; ++i) out.push_back(static_cast<std::uint8_t>(i < kSections ? i : 0));
  for (char c : {'M', '.', 'K', '.'}) out.push_back(static_cast<std::uint8_t>(c));
  for (int s = 0; s < kSections; ++s) {
    const Pattern p = MakePattern(kSong[s], s == 0);
    for (const auto& row : p) {
      for (const Cell& c : row) {
        const int period = c.note >= 0 ? kPeriods[c.note] : 0;
        out.push_back(static_cast<std::uint8_t>((c.instrument & 0xF0) | ((period >> 8) & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(period & 0xFF));
        out.push_back(static_cast<std::uint8_t>(((c.instrument & 0x0F) << 4) | (c.effect & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(c.param));
      }
    }
  }
  for (const Instrument& ins : instruments)
    for (std::int8_t v : ins.data) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace maker
