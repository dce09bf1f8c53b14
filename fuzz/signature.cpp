// The signature pen track and the bitmap canvas it is drawn on: any track text is decoded
// and, when accepted, drawn into memory (never saved).

#include <cstddef>
#include <cstdint>
#include <string>

#include "response/BitmapCanvas.h"
#include "response/Signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string track(reinterpret_cast<const char*>(data), size);
  const DecodedSignature signature = DecodeSignature(track);
  // Keep each drawing small enough for many runs a second; larger pictures are the same code.
  if (signature.error.empty() && signature.maxX <= 2000 && signature.maxY <= 2000) {
    CBitmapCanvas canvas;
    std::string error;
    DrawSignature(signature, "unused.bmp", canvas, error);
  }
  return 0;
}
