#include "host/window/picture_shot.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "output/replace_file.h"
#include "output/report.h"

namespace host::window {
namespace {

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

bool WritePng(std::FILE* f, const RgbImage& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.h));
  for (int y = 0; y < image.h; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.rgb.data() + static_cast<std::size_t>(y) * image.w * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.w), static_cast<png_uint_32>(image.h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void ShotDimensions(ShotSize size, Aspect aspect, int shown_w, int shown_h, int* w, int* h) {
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
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) == 0) {
      image.w = w;
      image.h = h;
      image.rgb = std::move(rgb);
    }
    SDL_SetRenderTarget(renderer, nullptr);
  }
  SDL_DestroyTexture(target);
  // Drawn for this size: the next present draws the whole picture for the window again.
  picture.Invalidate();
  return image;
}

bool WriteRgbPng(const std::string& path, const RgbImage& image, bool* taken) {
  const int error = output::ReplaceFile(path, output::Replace::kNever, [&](std::FILE* f) { return WritePng(f, image); });
  if (error == 0) return true;
  if (error == EEXIST) {
    *taken = true;
    return false;
  }
  output::ReportFailure("the snapshot", path, std::strerror(error));
  return false;
}

}  // namespace host::window
