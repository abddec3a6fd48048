// Where the coder and a model meet: one coded bit, the same steps in every generation.
//
// A model M is anything with
//     m.split(coder)   its prediction: sets coder.xmid for the probability of a 1 in its state
//     m.update(y)      its learning step for the coded bit y: count, maybe clone, move on
// Models that read node counts to predict keep what they read between the two calls and learn
// from it, so a node is read once per bit. The learning step runs after the narrowing and before
// the shift, on both sides: 0.4's clone rule reads the coder's shifted-byte count there.
#pragma once

#include "core/byte_io.h"

namespace kesto {

template <class Coder, class Model>
[[gnu::always_inline]] inline void encodeBit(Coder& coder, ByteWriter& out, Model& m, int y) {
  m.split(coder);
  coder.narrow(y);
  m.update(y);
  coder.shift(out);
}

template <class Coder, class Model>
[[gnu::always_inline]] inline int decodeBit(Coder& coder, ByteReader& in, Model& m) {
  m.split(coder);
  const int y = coder.decodeBit();
  m.update(y);
  coder.shift(in);
  return y;
}

}  // namespace kesto
