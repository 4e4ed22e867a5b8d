// make_previews: pictures and sounds of the data files for a person to judge.
//
//   make_previews <data folder> <preview folder>
//
// Writes stars.png, ship.png and meteor.png (the pictures as the game shows them: colours
// through the palette's 6-bit DAC values, sprites enlarged 4x on grey), scene.png (a frame as
// the game composes it, 3x), font.png (every glyph), aurora.wav (the first 70 s of the tune),
// boom.wav and m_exp.wav, and mix.wav (20 s of the tune with shots and bursts over it, at the
// sound kit's levels). Reads the GIFs with giflib, so it is also a second opinion on the files.
#include <gif_lib.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/png_file.h"

namespace {

// Three bytes with no padding, so a vector of these can go out as raw RGB. In `dac` the members
// hold 6-bit values, 0 to 63; in GIF tables and preview pixels they are 8-bit.
struct Rgb {
  std::uint8_t r, g, b;
};

// A file that cannot be opened gives an empty vector rather than an error, so main checks the
// palette and font by size.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// `px` holds one colour index per pixel, row by row. The indexes refer to `table` until main's
// `map` rewrites them as system palette indexes; after that `table` and `background` no longer
// describe them.
struct Image {
  int w = 0, h = 0, background = 0;
  std::vector<std::uint8_t> px;
  std::vector<Rgb> table;
};

// Takes the first frame and the global colour table; a GIF without that table is refused. Colours
// are appended to `out.table`, so pass a fresh Image.
bool ReadGif(const std::string& path, Image& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !gif->SColorMap) {
    DGifCloseFile(gif, &error);
    return false;
  }
  out.w = gif->SavedImages[0].ImageDesc.Width;
  out.h = gif->SavedImages[0].ImageDesc.Height;
  out.background = gif->SBackGroundColor;
  // The pixels are copied because DGifCloseFile frees giflib's own raster.
  out.px.assign(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + out.w * out.h);
  for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
    const GifColorType c = gif->SColorMap->Colors[i];
    out.table.push_back({c.Red, c.Green, c.Blue});
  }
  DGifCloseFile(gif, &error);
  return true;
}

// Scales 0..255 to 0..63, rounding to nearest: 128 gives (8064 + 127) / 255 = 32, and 255 gives
// 63.
int To6(int v) { return (v * 63 + 127) / 255; }

// The game's nearest-colour rule on DAC values; returns the system index.
int Nearest(Rgb c, const std::vector<Rgb>& dac) {
  int best = 0;
  // -1 marks that nothing has been measured yet. The strict comparison below keeps the lowest
  // index when two entries are equally near.
  long best_x = -1;
  for (int j = 0; j < 256; ++j) {
    const int r1 = To6(c.r), g1 = To6(c.g), b1 = To6(c.b);
    const int rmean = (r1 + dac[j].r) / 2;
    const int r = r1 - dac[j].r, g = g1 - dac[j].g, b = b1 - dac[j].b;
    // A squared distance with green weighted 4, while red's weight rises and blue's falls as the
    // mean red grows. With an `rmean` of 62, a difference of 2 costs 8 in red, 16 in green and 11
    // in blue.
    const long x = (((512 + rmean) * r * r) >> 8) + 4 * g * g + (((767 - rmean) * b * b) >> 8);
    if (best_x < 0 || x < best_x) {
      best_x = x;
      best = j;
    }
  }
  return best;
}

bool WritePng(const std::string& path, int w, int h, const std::vector<Rgb>& rgb) {
  static_assert(sizeof(Rgb) == 3);
  return maker::WritePng(path, w, h, 3, reinterpret_cast<const std::uint8_t*>(rgb.data()));
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& pcm, int rate, int channels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data chunk's header make the 36.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  // A 16-byte format chunk with tag 1, plain PCM. For 44100 Hz stereo the byte rate below is
  // 176400 and the frame size 4.
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::fwrite(pcm.data(), 2, pcm.size(), f);
  return std::fclose(f) == 0;
}

// The 16-bit mono samples of one of our effect files (a plain 44-byte header).
std::vector<std::int16_t> EffectSamples(const std::vector<std::uint8_t>& wav) {
  std::vector<std::int16_t> out;
  // Each sample is put together low byte first. The `i + 1` bound drops an odd last byte and
  // leaves the result empty when nothing follows the header.
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8)));
  return out;
}

std::vector<std::int16_t> RenderModule(const std::vector<std::uint8_t>& mod, int rate, int seconds) {
  std::vector<std::int16_t> out;
  openmpt_module* m = openmpt_module_create_from_memory2(mod.data(), mod.size(), nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr);
  if (!m) return out;
  // Repeats without end, so a tune shorter than `seconds` starts over. Nine 64-row patterns at
  // speed 6 and 125 BPM, as MakeModule writes, last 69.12 s, just under the 70 s asked for below.
  openmpt_module_set_repeat_count(m, -1);
  std::vector<std::int16_t> buf(2048);
  const std::size_t want = static_cast<std::size_t>(rate) * seconds;
  std::size_t got = 0;
  // Both counters are in stereo frames, two samples each. Whole blocks are kept, so the result may
  // run up to 1023 frames past `want`.
  while (got < want) {
    const std::size_t n = openmpt_module_read_interleaved_stereo(m, rate, 1024, buf.data());
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n * 2));
    got += n;
  }
  openmpt_module_destroy(m);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_previews <data folder> <preview folder>\n");
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  const std::vector<std::uint8_t> pal = ReadAll(in + "/vexalune.pal");
  if (pal.size() < 768) {
    std::fprintf(stderr, "make_previews: no palette in %s\n", in.c_str());
    return 1;
  }
  // `dac` serves colour matching, and `shown` is the same palette widened to 8 bits for the output
  // pictures.
  std::vector<Rgb> dac(256), shown(256);
  for (int i = 0; i < 256; ++i) {
    dac[i] = {static_cast<std::uint8_t>(To6(pal[i * 3])), static_cast<std::uint8_t>(To6(pal[i * 3 + 1])),
              static_cast<std::uint8_t>(To6(pal[i * 3 + 2]))};
    // 63 returns to 255, but the steps lost in To6 stay lost: a palette value of 128 becomes 32
    // and then 130.
    auto up = [](int v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); };
    shown[i] = {up(dac[i].r), up(dac[i].g), up(dac[i].b)};
  }

  Image stars, ship, meteor;
  if (!ReadGif(in + "/stars.gif", stars) || !ReadGif(in + "/ship.gif", ship) || !ReadGif(in + "/meteor.gif", meteor)) {
    std::fprintf(stderr, "make_previews: giflib cannot read the pictures\n");
    return 1;
  }
  // Map each picture onto the system palette as the game does.
  auto map = [&](Image& img, int* transparent) {
    std::vector<int> to(img.table.size());
    for (std::size_t i = 0; i < img.table.size(); ++i) to[i] = Nearest(img.table[i], dac);
    // The key goes through the same table as the pixels, because the drawing code compares it with
    // pixels already remapped.
    if (transparent) *transparent = to[static_cast<std::size_t>(img.background)];
    for (auto& p : img.px) p = static_cast<std::uint8_t>(to[p]);
  };
  int ship_key = 0, meteor_key = 0;
  map(stars, nullptr);
  map(ship, &ship_key);
  map(meteor, &meteor_key);

  std::vector<Rgb> rgb;
  // The size below is fixed, so the background has to be 320x200; the frame further down relies on
  // this too.
  for (std::uint8_t p : stars.px) rgb.push_back(shown[p]);
  bool ok = WritePng(out + "/stars.png", 320, 200, rgb);
  auto sprite_png = [&](const Image& img, int key, const std::string& name) {
    const int s = 4;
    std::vector<Rgb> big(static_cast<std::size_t>(img.w * s * img.h * s));
    for (int y = 0; y < img.h * s; ++y)
      for (int x = 0; x < img.w * s; ++x) {
        // Dividing by `s` repeats each source pixel in a 4x4 block: output x 9, y 5 reads column
        // 2, row 1.
        const int p = img.px[static_cast<std::size_t>((y / s) * img.w + x / s)];
        big[static_cast<std::size_t>(y * img.w * s + x)] = p == key ? Rgb{64, 64, 64} : shown[p];
      }
    return WritePng(out + "/" + name, img.w * s, img.h * s, big);
  };
  // The write stands before `&& ok`, so an earlier failure never skips a later picture.
  ok = sprite_png(ship, ship_key, "ship.png") && ok;
  ok = sprite_png(meteor, meteor_key, "meteor.png") && ok;

  // A frame: background, ship, three meteors, two bullets, the score line and "Game over".
  std::vector<std::uint8_t> frame = stars.px;
  // Nothing is clipped, so a position must keep the whole sprite inside the 320x200 frame.
  auto draw = [&](const Image& img, int key, int x0, int y0) {
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        const int p = img.px[static_cast<std::size_t>(y * img.w + x)];
        if (p != key) frame[static_cast<std::size_t>((y0 + y) * 320 + x0 + x)] = static_cast<std::uint8_t>(p);
      }
  };
  draw(ship, ship_key, 140, 170);
  draw(meteor, meteor_key, 55, 30);
  draw(meteor, meteor_key, 165, 95);
  draw(meteor, meteor_key, 275, 140);
  for (int b = 0; b < 2; ++b)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) frame[static_cast<std::size_t>((120 + b * 30 + y) * 320 + 158 + x)] = 50;
  const std::vector<std::uint8_t> font = ReadAll(in + "/standard.fnt");
  auto text = [&](int ax, int ay, const char* s) {
    // A glyph is 16 bytes, one a row, and 256 of them need 4096 bytes; with a shorter font no text
    // is drawn. Bit 7 lands at `ax + 8 * a + 1` and bit 0 seven pixels further right.
    for (int a = 0; s[a] && font.size() >= 4096; ++a)
      for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 8; ++j)
          if (font[static_cast<std::size_t>(static_cast<unsigned char>(s[a]) * 16 + i)] & (1 << j))
            frame[static_cast<std::size_t>((ay + i) * 320 + ax + 8 * a + 8 - j)] = 50;
  };
  text(75, 0, "Score: 0120 Speed:0");
  text(100, 100, "Game over");
  // The font: all 256 glyphs, 16 to a row, 2x, light on dark.
  {
    const int s2 = 2, cols = 16;
    // Cells are 9x17, leaving a blank column and row between glyphs, so the sheet is 288x544 when
    // doubled.
    std::vector<Rgb> sheet(static_cast<std::size_t>(cols * 9 * s2 * 16 * 17 * s2), Rgb{24, 24, 40});
    const int sw = cols * 9 * s2;
    for (int c = 0; c < 256 && font.size() >= 4096; ++c)
      for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 8; ++j)
          if (font[static_cast<std::size_t>(c * 16 + i)] & (0x80 >> j))
            for (int dy = 0; dy < s2; ++dy)
              for (int dx = 0; dx < s2; ++dx) {
                // Glyph 65 sits in column 1, row 4, so its top left corner is at x 18, y 136.
                const int px = ((c % cols) * 9 + j) * s2 + dx, py = ((c / cols) * 17 + i) * s2 + dy;
                sheet[static_cast<std::size_t>(py * sw + px)] = Rgb{240, 236, 200};
              }
    ok = WritePng(out + "/font.png", sw, 16 * 17 * s2, sheet) && ok;
  }
  std::vector<Rgb> scene;
  const int s = 3;
  for (int y = 0; y < 200 * s; ++y)
    for (int x = 0; x < 320 * s; ++x) scene.push_back(shown[frame[static_cast<std::size_t>((y / s) * 320 + x / s)]]);
  ok = WritePng(out + "/scene.png", 320 * s, 200 * s, scene) && ok;

  // Sound.
  const std::vector<std::int16_t> music = RenderModule(ReadAll(in + "/aurora.mod"), 44100, 70);
  // An empty render counts as a failure and no file is written for it.
  ok = !music.empty() && WriteWav(out + "/aurora.wav", music, 44100, 2) && ok;
  const std::vector<std::int16_t> shot = EffectSamples(ReadAll(in + "/boom.wav"));
  const std::vector<std::int16_t> burst = EffectSamples(ReadAll(in + "/m_exp.wav"));
  ok = WriteWav(out + "/boom.wav", shot, 22050, 1) && ok;
  ok = WriteWav(out + "/m_exp.wav", burst, 22050, 1) && ok;
  // The tune at 22050 Hz with the effects laid over it as the sound kit mixes them: the music
  // at half gain, the effects at full volume and centred.
  std::vector<std::int16_t> mix = RenderModule(ReadAll(in + "/aurora.mod"), 22050, 20);
  // Halving keeps the music within -16384..16383, which leaves room for the effects.
  for (std::int16_t& v : mix) v = static_cast<std::int16_t>(v / 2);
  auto add = [&](const std::vector<std::int16_t>& fx, std::size_t at) {
    // `at` counts frames, and an effect that would run past the end of the mix is cut there.
    for (std::size_t i = 0; i < fx.size() && (at + i) * 2 + 1 < mix.size(); ++i)
      for (int c = 0; c < 2; ++c) {
        // The sum is made in an int so that it cannot wrap: 16383 + 32767 = 49150, which is then
        // held at 32767.
        int v = mix[(at + i) * 2 + static_cast<std::size_t>(c)] + fx[i];
        mix[(at + i) * 2 + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
      }
  };
  // Shots start at 1 s and come every 15435 frames, 0.7 s; bursts start at 2 s and come every
  // 50715 frames, 2.3 s, so the two overlap in changing ways.
  for (std::size_t t = 22050; t < 20 * 22050; t += 22050 * 7 / 10) add(shot, t);
  for (std::size_t t = 22050 * 2; t < 20 * 22050; t += 22050 * 23 / 10) add(burst, t);
  ok = WriteWav(out + "/mix.wav", mix, 22050, 2) && ok;
  if (!ok) std::fprintf(stderr, "make_previews: some previews could not be written to %s\n", out.c_str());
  return ok ? 0 : 1;
}
