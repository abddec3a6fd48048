// The engine of the releases that code a file as a whole rather than in blocks.
#pragma once

#include <cstdint>
#include <utility>

#include "core/byte_io.h"

namespace kesto {

// The whole-file engine of a release whose loops take a header struct (filesize and fields) and a
// model built from it: encodeBody / decodeBody(header, in, out, model, progress), found beside
// Header and Model. `args` build the model.
template <class Header, class Model>
class WholeFileEngine {
 public:
  template <class... Args>
  explicit WholeFileEngine(const Header& h, Args&&... args)
      : header_(h), model_(std::forward<Args>(args)...) {}

  template <class Meter>
  void encode(ByteReader& in, ByteWriter& out, uint64_t filesize, Meter& progress) {
    header_.filesize = static_cast<decltype(header_.filesize)>(filesize);
    encodeBody(header_, in, out, model_, progress);
  }
  template <class Meter>
  void decode(ByteReader& in, ByteWriter& out, uint64_t filesize, Meter& progress) {
    header_.filesize = static_cast<decltype(header_.filesize)>(filesize);
    decodeBody(header_, in, out, model_, progress);
  }

 private:
  Header header_;
  Model model_;
};

}  // namespace kesto
