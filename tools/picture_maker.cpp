#include "tools/picture_maker.h"

#include <algorithm>
#include <cstdlib>

#include "tools/fixed_math.h"

namespace maker {
namespace {

// Light from the upper left and in front, about 256 long: (-88, -120, 200).
constexpr int kLightX = -88, kLightY = -120, kLightZ = 200;

// A level of a ramp from a fine value (level * 16 + fraction), spread by ordered dither so
// that smooth gradients show no bands.
int Dither(Ramp ramp, int fine16, int x, int y) {
  int level = fine16 >> 4;
  if ((fine16 & 15) > Bayer4(x, y)) ++level;
  return ramp.At(level);
}

struct Canvas {
  int w, h;
  std::vector<std::uint8_t> px;
  Canvas(int width, int height, std::uint8_t fill)
      : w(width), h(height), px(static_cast<std::size_t>(width * height), fill) {}
  std::uint8_t& At(int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// ---- starfield ----

constexpr int kPlanetX = 270, kPlanetY = 60, kPlanetR = 38;

// The PC's monitor shows 320x200 on a 4:3 tube: each pixel is 1.2 times as tall as wide. A
// round thing is drawn in screen units, a fifth of a pixel's width: x counts 5 of them a
// pixel and y 6, so that it comes out round on the screen, not an upright oval.
constexpr int kUnitsX = 5, kUnitsY = 6;

bool UnderScore(int x, int y) { return y < 20 && x >= 70 && x < 234; }

// How much nebula may show at (x, y), 0..256: none under the score line, fading in around it.
int CalmFactor(int x, int y) {
  const int below = (y - 16) * 256 / 28;
  const int aside = std::max(60 - x, x - 243) * 256 / 28;
  return Clamp(std::max(below, aside), 0, 256);
}

void PaintSky(Canvas& c) {
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      // Deep space: barely above black, a little lighter towards the lower left.
      const int sky_fine = 6 + (y * 12) / 200 + ((319 - x) * 8) / 320;  // 1/16 levels of kSpace
      const int sky = Dither(pal::kSpace, sky_fine, x, y);
      // The nebula lies in a broad, bending band from the lower left towards the upper middle.
      const int along = (x * 3 + (199 - y) * 4) / 5;
      int across = (x * 4 - (199 - y) * 3) / 5 - 40;
      across += (FractalNoise(x, y, 7, 2, 3) - 128) / 2;
      int band = Clamp(256 - (std::abs(across) * 256) / 95, 0, 256);
      band = band * Clamp(256 - std::abs(along - 170) * 256 / 250, 0, 256) / 256;
      // Billows of gas, and thin bright filaments where a second field crosses its middle.
      const int cloud = FractalNoise(x, y, 6, 5, 11);
      const int wave = std::abs(FractalNoise(x + 1000, y + 300, 5, 4, 57) - 128);  // 0..128
      const int ridge = Clamp(128 - wave * 3, 0, 128);  // 128 on a filament
      int density = (cloud - 100) * 2 + ridge * Clamp(cloud - 76, 0, 128) / 64;
      density = Clamp(density * band / 256 * CalmFactor(x, y) / 256, 0, 255);
      // Its colour drifts from violet-rose to blue to teal; the borders are dithered.
      const int hue = FractalNoise(x / 2 + 500, y / 2, 6, 3, 23) + (Bayer4(x, y) - 8) * 3;
      const Ramp ramp = hue > 136 ? pal::kNebula : (hue > 108 ? pal::kNebulaBlue : pal::kTeal);
      // t below 16 mixes the sky with the ramp's darkest colour, so the edges melt away.
      const int t = density * (ramp.count * 16 * 5 / 8 + 16) / 256;
      int index = sky;
      if (t >= 16)
        index = Dither(ramp, t - 16, x, y);
      else if (t > Bayer4(x, y))
        index = ramp.At(0);
      c.At(x, y) = static_cast<std::uint8_t>(index);
    }
  }
}

bool InPlanet(int x, int y, int margin) {
  const int dx = (x - kPlanetX) * kUnitsX, dy = (y - kPlanetY) * kUnitsY;
  const int r = (kPlanetR + margin) * kUnitsX;
  return dx * dx + dy * dy <= r * r;
}

// The ring: an ellipse about the planet, tilted a little; returns 0 or a brightness 1..256.
int RingAt(int x, int y, bool* front) {
  const int dx = (x - kPlanetX) * kUnitsX, dy = (y - kPlanetY) * kUnitsY;
  // Tilt of about 1/6: rotate by a small angle in integers.
  const int u = dx * 6 + dy * 1;
  const int v = dy * 6 - dx * 1;
  const int a = kPlanetR * kUnitsX * 6 * 19 / 10, b = kPlanetR * kUnitsX * 6 * 4 / 10;
  const int e = (u * u / a * 256 / a) + (v * v / b * 256 / b);  // 256 on the outer edge
  if (e < 150 || e >= 256) return 0;
  if (e >= 196 && e < 206) return 0;  // the gap between two rings
  *front = v > 0;
  int shade = 120 + (e % 24) * 4 + ((e > 206) ? 60 : 0);
  return Clamp(shade, 1, 256);
}

void PaintPlanet(Canvas& c) {
  // In screen units (kUnitsX, kUnitsY); x and y stay pixels for the noise and the dither.
  const int r = kPlanetR * kUnitsX;
  for (int y = kPlanetY - 2 * kPlanetR; y <= kPlanetY + 2 * kPlanetR; ++y) {
    for (int x = kPlanetX - 2 * kPlanetR; x <= kPlanetX + 2 * kPlanetR; ++x) {
      if (!c.Inside(x, y) || UnderScore(x, y)) continue;
      const int dx = (x - kPlanetX) * kUnitsX, dy = (y - kPlanetY) * kUnitsY;
      bool front = false;
      const int ring = RingAt(x, y, &front);
      const bool disc = dx * dx + dy * dy <= r * r;
      if (disc && !(ring && front)) {
        const int dz = static_cast<int>(Isqrt(static_cast<std::uint64_t>(r * r - dx * dx - dy * dy)));
        // Lambert term, 0..256, then a soft terminator and a faint night side.
        int lit = (dx * kLightX + dy * kLightY + dz * kLightZ) / r;
        lit = Clamp(lit, 0, 256);
        // Bands follow the latitude, wavy with noise; the tilt matches the ring's.
        const int lat = (dy * 6 - dx) / kUnitsX + (ValueNoise(x * 2, y * 8, 5, 41) - 128) / 6;
        const int stripe = (lat + 600) / 22;
        const bool pale = (Hash2(stripe, 0, 5) & 3) == 0;
        const int swirl = (FractalNoise(x * 3, y * 6, 5, 3, 77) - 128) / 8;
        int fine = lit * 15 / 16 + swirl + ((stripe & 1) ? 12 : 0);
        // Rim light on the sunny limb.
        if (dz < r / 4 && lit > 80) fine += 40;
        fine = Clamp(fine, 0, 255);
        if (pale)
          c.At(x, y) = static_cast<std::uint8_t>(Dither(pal::kPlanetBand, fine * 15 * 16 / 256, x, y));
        else
          c.At(x, y) = static_cast<std::uint8_t>(Dither(pal::kPlanet, 16 + fine * 29 * 16 / 256, x, y));
        continue;
      }
      if (ring && (front || !disc)) {
        // The planet's shadow falls on the ring behind it, to the lower right.
        int shade = ring;
        if (!front && dx > 0) shade = shade / 3;
        if (front && dx > 0 && dx * dx + (dy - 6 * kUnitsY) * (dy - 6 * kUnitsY) < r * r) shade = shade / 2;
        c.At(x, y) = static_cast<std::uint8_t>(Dither(pal::kStar, shade * 11 * 16 / 256, x, y));
      }
    }
  }
}

// A far galaxy, low on the left: a tilted, dim ellipse of light (14 x 5 pixels' widths on the
// screen) with a core.
void PaintGalaxy(Canvas& c) {
  constexpr int kX = 44, kY = 138;
  for (int y = kY - 12; y <= kY + 12; ++y) {
    for (int x = kX - 20; x <= kX + 20; ++x) {
      const int dx = (x - kX) * kUnitsX, dy = (y - kY) * kUnitsY;
      const int u = dx * 5 + dy * 2, v = dy * 5 - dx * 2;  // axes tilted by about 22 degrees
      constexpr int kA = 14 * kUnitsX, kB = 5 * kUnitsX;
      const int e = u * u / 29 * 256 / (kA * kA) + v * v / 29 * 256 / (kB * kB);  // 256 on the rim
      if (e >= 256) continue;
      const int fall = 256 - e;
      int glow = fall * fall / 256 + (ValueNoise(x * 24, y * 24, 6, 2024) - 128) / 5;
      if (e < 12) glow += 60;  // the bright core
      if (glow <= 8) continue;
      const int index = Dither(pal::kStar, Clamp(glow, 0, 255) * 6 * 16 / 256, x, y);
      const int old = c.At(x, y);
      const bool star = old >= pal::kStar.first && old < pal::kStar.first + pal::kStar.count;
      if (!star || old < index) c.At(x, y) = static_cast<std::uint8_t>(index);
    }
  }
}

void PutStarPixel(Canvas& c, int x, int y, int index) {
  if (!c.Inside(x, y) || UnderScore(x, y) || InPlanet(x, y, 1)) return;
  const int old = c.At(x, y);
  // Never dim a brighter star already there.
  if (old >= pal::kStar.first && old < pal::kStar.first + pal::kStar.count && old > index) return;
  c.At(x, y) = static_cast<std::uint8_t>(index);
}

void PaintStars(Canvas& c) {
  Rng rng(0x5EA57A25u);
  // Far stars: many, faint, single pixels.
  for (int i = 0; i < 340; ++i) {
    const int x = static_cast<int>(rng.Below(320)), y = static_cast<int>(rng.Below(200));
    PutStarPixel(c, x, y, pal::kStar.At(static_cast<int>(rng.Below(6))));
  }
  // Middle stars: brighter, some tinted.
  for (int i = 0; i < 80; ++i) {
    const int x = static_cast<int>(rng.Below(320)), y = static_cast<int>(rng.Below(200));
    const int kind = static_cast<int>(rng.Below(10));
    int index = pal::kStar.At(7 + static_cast<int>(rng.Below(6)));
    if (kind == 0) index = pal::kStarWarm;
    if (kind == 1) index = pal::kStarBlue;
    PutStarPixel(c, x, y, index);
  }
  // Near stars: a bright core with a soft cross; the brightest get long spikes.
  for (int i = 0; i < 16; ++i) {
    const int x = 3 + static_cast<int>(rng.Below(314)), y = 3 + static_cast<int>(rng.Below(160));
    if (UnderScore(x, y) || UnderScore(x - 4, y - 4) || UnderScore(x + 4, y - 4) || InPlanet(x, y, 6)) {
      continue;
    }
    const bool big = i < 5;
    PutStarPixel(c, x, y, pal::kStar.At(15));
    const int arm = big ? 11 : 8;
    PutStarPixel(c, x - 1, y, pal::kStar.At(arm));
    PutStarPixel(c, x + 1, y, pal::kStar.At(arm));
    PutStarPixel(c, x, y - 1, pal::kStar.At(arm));
    PutStarPixel(c, x, y + 1, pal::kStar.At(arm));
    if (big) {
      for (int d = 2; d <= 4; ++d) {
        const int level = 9 - (d - 2) * 3;
        PutStarPixel(c, x - d, y, pal::kStar.At(level));
        PutStarPixel(c, x + d, y, pal::kStar.At(level));
        PutStarPixel(c, x, y - d, pal::kStar.At(level));
        PutStarPixel(c, x, y + d, pal::kStar.At(level));
      }
      PutStarPixel(c, x - 1, y - 1, pal::kStar.At(4));
      PutStarPixel(c, x + 1, y - 1, pal::kStar.At(4));
      PutStarPixel(c, x - 1, y + 1, pal::kStar.At(4));
      PutStarPixel(c, x + 1, y + 1, pal::kStar.At(4));
    }
  }
}

// ---- ship ----

// The ship is drawn in half-pixel units about its axis, which lies between columns 19 and 20:
// X2 = 2x - 39 runs -39..39 in odd steps, so every shape is mirror-symmetric.
enum class Part { kNone, kHull, kWing, kPod, kCockpit, kFin, kFlame, kNozzle };

Part ShipPart(int x, int y) {
  const int X2 = 2 * x - 39;
  const int ax = std::abs(X2);  // 1..39
  // Engine flames below the nozzles, fading downwards.
  if (y >= 26) {
    if (ax <= 5 && y <= 29 - (ax >= 4)) return Part::kFlame;
    if (ax >= 21 && ax <= 25 && y <= 28 - (ax == 21 || ax == 25)) return Part::kFlame;
    return Part::kNone;
  }
  // Central nozzle and pod nozzles.
  if (y >= 24 && ax <= 7) return Part::kNozzle;
  if (y >= 23 && ax >= 19 && ax <= 27) return Part::kNozzle;
  // Cockpit canopy: an ellipse on the hull.
  {
    const int cy2 = 2 * y - 21;  // centre at y 10.5
    if (ax * ax * 36 + cy2 * cy2 * 16 <= 36 * 16 * 4 + 16 * 4) {
      if (ax <= 5 && y >= 6 && y <= 14) return Part::kCockpit;
    }
  }
  // Hull: a pointed nose widening to 6 px half-width.
  {
    int hw2;  // half-width in half-pixels
    if (y < 12)
      hw2 = 1 + y;  // nose to 12.5 wide
    else
      hw2 = 12;
    if (y >= 20) hw2 = 12 - (y - 20) / 2;
    if (ax <= hw2) return Part::kHull;
  }
  // Engine pods on the wings.
  if (y >= 13 && ax >= 19 && ax <= 27) {
    if (y > 14 || (ax >= 21 && ax <= 25)) return Part::kPod;
  }
  // Wingtip guns: two pixels wide, from y 12 down.
  if (ax >= 36 && y >= 12 && y <= 24) return Part::kFin;
  // Swept delta wings: the leading edge runs from (hull, y 9) to (tip, y 18).
  {
    const int lead_y = 9 + ((ax - 12) * 9) / 27;
    const int trail_y = 23 - (ax - 12) / 14;
    if (ax > 12 && y >= lead_y && y <= trail_y) return Part::kWing;
  }
  return Part::kNone;
}

int ShipShade(Part part, int x, int y) {
  const int X2 = 2 * x - 39;
  const int ax = std::abs(X2);
  switch (part) {
    case Part::kHull: {
      // A cylinder lit from the upper left: brightest a little left of the axis.
      const int hw2 = y < 12 ? 1 + y : 12;
      int across = (X2 * 256) / (hw2 + 1);  // -256..256
      int lit = 200 - ((across + 90) * (across + 90)) / 300 - y * 3;
      return Dither(pal::kMetal, Clamp(lit, 20, 255) * 31 * 16 / 256, x, y);
    }
    case Part::kWing: {
      // Flat plates tilted towards the light on the left; darker towards the trailing edge.
      int lit = (X2 < 0 ? 170 : 110) - (y - 9) * 5 + (ax > 30 ? 10 : 0);
      // Panel lines.
      if (y == 20 && ax > 14) lit -= 30;
      // A red stripe just behind the leading edge.
      const int lead_y = 9 + ((ax - 12) * 9) / 27;
      if (y == lead_y + 2 && ax > 14 && ax < 34) return pal::kAccent.At(X2 < 0 ? 11 : 8);
      return Dither(pal::kMetal, Clamp(lit, 16, 255) * 31 * 16 / 256, x, y);
    }
    case Part::kPod: {
      const int c = std::abs(ax - 23);  // 0..4 from the pod's centre line
      int lit = 190 - c * 30 - (y - 13) * 4 + (X2 < 0 ? 20 : -10);
      if (y == 15 || y == 16) lit = 0;  // the red band round the pod
      if (lit == 0) return pal::kAccent.At(X2 < 0 ? 11 : 8);
      return Dither(pal::kMetal, Clamp(lit, 16, 255) * 31 * 16 / 256, x, y);
    }
    case Part::kFin: {
      // A gun barrel: metal, lit on its left, with a red light at the muzzle.
      if (y <= 13) return pal::kAccent.At(y == 12 ? 14 : 10);
      const bool left_side = (X2 < 0) ? ax == 39 : ax == 37;
      return pal::kMetal.At((left_side ? 22 : 12) - (y - 14) / 2);
    }
    case Part::kCockpit: {
      // Glass: a bright glint at the upper left, deep blue below.
      int level = 11 - (y - 6);
      if (X2 < 0 && y <= 9 && ax <= 3) level = 15;
      if (X2 > 0) level -= 1;
      return pal::kGlow.At(level);
    }
    case Part::kNozzle:
      return pal::kMetal.At(y >= 25 ? 4 : 7);
    case Part::kFlame: {
      const int center = ax <= 5 ? ax : std::abs(ax - 23);
      int level = 15 - (y - 26) * 4 - center;
      return pal::kGlow.At(level);
    }
    case Part::kNone:
      break;
  }
  return pal::kKey;
}

// ---- meteor ----

constexpr int kRockX2 = 40, kRockY2 = 26;  // centre (20, 13) in half-pixels
constexpr int kRockRx2 = 30, kRockRy2 = 14; // radii 15 x 7 pixels, in half-pixels

// 256 on the rock's outline, less inside, with noise that makes it lumpy.
int RockEdge(int x, int y) {
  const int dx = 2 * x + 1 - kRockX2, dy = 2 * y + 1 - kRockY2;
  const int e = dx * dx * 256 / (kRockRx2 * kRockRx2) + dy * dy * 256 / (kRockRy2 * kRockRy2);
  const int lump = (ValueNoise(x * 16, y * 16, 6, 901) - 128) * 3 / 4;
  return e - lump;
}

bool RockAt(int x, int y) { return x >= 0 && y >= 0 && x < 40 && y < 20 && RockEdge(x, y) < 256; }

}  // namespace

Picture MakeStars() {
  Canvas c(320, 200, 0);
  PaintSky(c);
  PaintPlanet(c);
  PaintGalaxy(c);
  PaintStars(c);
  return {c.w, c.h, std::move(c.px), 0};
}

Picture MakeShip() {
  Canvas c(40, 30, pal::kKey);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) c.At(x, y) = static_cast<std::uint8_t>(ShipShade(ShipPart(x, y), x, y));
  // A dark rim round the metal keeps the ship readable over bright stars and the nebula.
  Canvas out = c;
  auto solid = [&](int x, int y) {
    if (!c.Inside(x, y)) return false;
    const Part p = ShipPart(x, y);
    return p != Part::kNone && p != Part::kFlame;
  };
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      if (!solid(x, y)) continue;
      const bool edge = !solid(x - 1, y) || !solid(x + 1, y) || !solid(x, y - 1) ||
                        (!solid(x, y + 1) && ShipPart(x, y + 1) != Part::kFlame);
      const Part p = ShipPart(x, y);
      if (edge && p != Part::kCockpit) {
        // The rim catches light on the upper left, stays dark on the lower right.
        const bool sunny = (!solid(x - 1, y) && x < 20) || !solid(x, y - 1);
        out.At(x, y) = static_cast<std::uint8_t>(pal::kMetal.At(sunny ? 14 : 3));
      }
    }
  }
  return {out.w, out.h, std::move(out.px), static_cast<std::uint8_t>(pal::kKey)};
}

Picture MakeMeteor() {
  Canvas c(40, 20, pal::kKey);
  // Craters: centre (half-pixels) and radius.
  struct Crater { int x2, y2, r2; };
  static constexpr Crater kCraters[] = {{26, 20, 6}, {50, 30, 5}, {38, 16, 3}, {58, 20, 3}, {30, 32, 3}};
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (!RockAt(x, y)) continue;
      const int dx = 2 * x + 1 - kRockX2, dy = 2 * y + 1 - kRockY2;
      // An ellipsoid's normal, in 1/256.
      int nx = dx * 256 / kRockRx2, ny = dy * 256 / kRockRy2;
      const int nn = nx * nx + ny * ny;
      int nz = nn < 65536 ? static_cast<int>(Isqrt(static_cast<std::uint64_t>(65536 - nn))) : 0;
      for (const Crater& k : kCraters) {
        const int cx = 2 * x + 1 - k.x2, cy = 2 * y + 1 - k.y2;
        const int d2 = cx * cx + cy * cy;
        if (d2 < k.r2 * k.r2) {
          // Inside a crater the slope faces the other way: the rim nearest the light is dark.
          nx -= cx * 256 / k.r2;
          ny -= cy * 256 / k.r2;
        } else if (d2 < (k.r2 + 2) * (k.r2 + 2)) {
          nx += cx * 96 / k.r2;
          ny += cy * 96 / k.r2;
        }
      }
      int lit = (nx * kLightX + ny * kLightY + nz * kLightZ) / 256;
      lit = lit * 3 / 4 + 40 + (FractalNoise(x * 24, y * 24, 6, 3, 313) - 128) / 3;
      c.At(x, y) = static_cast<std::uint8_t>(Dither(pal::kRock, Clamp(lit, 8, 255) * 31 * 16 / 256, x, y));
      // The leading (lower) face glows where the air burns it.
      const int edge = RockEdge(x, y);
      if (dy > 2 && edge > 150) {
        const int heat = (edge - 150) * (dy + 4) / 40;
        if (heat > 20) c.At(x, y) = static_cast<std::uint8_t>(pal::kFire.At(Clamp(heat / 6, 3, 14)));
      }
    }
  }
  // The fire streams up and behind as it falls: tongues above the rock, longest over its
  // middle, white-yellow where they leave the stone and dark red at their tips.
  for (int x = 0; x < 40; ++x) {
    int top = -1;
    for (int y = 0; y < 20; ++y)
      if (RockAt(x, y)) {
        top = y;
        break;
      }
    if (top < 0) continue;
    const int middle = 20 - std::abs(2 * x + 1 - 40) / 2;  // 0 at the sides, 20 in the middle
    const int length = 3 + middle / 3 + (ValueNoise(x * 48, 0, 6, 4242) - 128) / 40;  // rows
    for (int d = 1; top - d >= 0; ++d) {
      const int y = top - d;
      // Heat falls with height; a noise field stretched upwards makes it lick in tongues.
      int heat = 255 - d * 255 / std::max(length, 2);
      heat += (ValueNoise(x * 40, y * 14 + 300, 6, 777) - 128) * 3 / 4;
      if (heat < 36) continue;
      c.At(x, y) = static_cast<std::uint8_t>(Dither(pal::kFire, Clamp(heat, 0, 255) * 21 * 16 / 256, x, y));
    }
  }
  // A dark rim on the shadow side of the rock.
  Canvas out = c;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      if (RockAt(x, y) && (!RockAt(x + 1, y) || !RockAt(x, y + 1)) && x > 16 &&
          c.At(x, y) >= pal::kRock.first && c.At(x, y) < pal::kRock.first + pal::kRock.count)
        out.At(x, y) = static_cast<std::uint8_t>(pal::kRock.At(2));
  return {out.w, out.h, std::move(out.px), static_cast<std::uint8_t>(pal::kKey)};
}

}  // namespace maker
