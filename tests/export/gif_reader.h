// Reads back an animated GIF as a browser shows it, for the tests: giflib decodes it, and
// each frame is drawn onto the canvas (no disposal: each frame over the last, its transparent
// pixels keeping what was there).
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

struct DecodedGif {
  int width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> canvases;  // RGB after each frame is drawn
  std::vector<int> delays_cs;
  bool loops = false;
};

inline DecodedGif DecodeGif(const std::filesystem::path& path) {
  DecodedGif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return out;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(out.width) * out.height * 3, 0);
  // The loop's application block comes before the first frame: giflib hands it on with it.
  for (int e = 0; gif->ImageCount > 0 && e < gif->SavedImages[0].ExtensionBlockCount; ++e) {
    const ExtensionBlock& b = gif->SavedImages[0].ExtensionBlocks[e];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
      out.loops = true;
  }
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = im.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = im.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        std::uint8_t* o = &canvas[(static_cast<std::size_t>(d.Top + y) * out.width + d.Left + x) * 3];
        o[0] = map->Colors[index].Red;
        o[1] = map->Colors[index].Green;
        o[2] = map->Colors[index].Blue;
      }
    out.canvases.push_back(canvas);
    out.delays_cs.push_back(gcb.DelayTime);
  }
  DGifCloseFile(gif, &error);
  return out;
}

