/*
 * Picks a size, draws the picture at that size off screen, and hands the pixels read back to the
 * PNG writer.
 */
#include "host/window/picture_shot.h"

#include "host/runs/png_file.h"

namespace host::window {

void ShotDimensions(ShotSize size, Aspect aspect, int shown_w, int shown_h, int* w, int* h) {
  // A picture with no area yet falls through to the fixed size, so w and h are set on every path.
  if (size == ShotSize::kWindow && shown_w > 0 && shown_h > 0) {
    *w = shown_w;
    *h = shown_h;
    return;
  }
  *w = 1280;
  *h = aspect == Aspect::kFourThree ? 960 : 800;
}

RgbImage RenderShot(SDL_Renderer* renderer, Picture& picture, int w, int h) {
  RgbImage image;
  SDL_Texture* target = SDL_CreateTexture(renderer, kPixelFormat, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!target) return image;
  if (SDL_SetRenderTarget(renderer, target) == 0) {
    picture.Draw(false, nullptr);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    // The image is filled in only once the read succeeds, so w == 0 tells the caller of any
    // failure.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) == 0) {
      image.w = w;
      image.h = h;
      image.rgb = std::move(rgb);
    }
    // The window becomes the target again before the texture is destroyed.
    SDL_SetRenderTarget(renderer, nullptr);
  }
  SDL_DestroyTexture(target);
  // Drawn for this size: the next present draws the whole picture for the window again.
  picture.Invalidate();
  return image;
}

bool WriteRgbPng(const std::string& path, const RgbImage& image, bool* taken) {
  PngPicture picture;
  picture.w = image.w;
  picture.h = image.h;
  picture.pixels = image.rgb.data();
  return WritePngFile(path, picture, taken);
}

}  // namespace host::window
