// The three models of the two-brain releases.
//
// brain1 codes every literal byte and learns every byte of the file (copied ones too); brain2,
// of the same shape with a fixed 64 MiB pool, codes only match lengths; `dct` codes the match
// flag of a context. Exactly one of them predicts and learns each coded bit: the selector `ubi`
// (0 brain1, 1 brain2, 2 dct). The block loop knows statically which one it uses, so `ubi`
// exists only as a name for traces.
//
// Each is a model of core/bit_coding.h, which codes every bit.
#pragma once

#include <cstdint>

#include "core/arithmetic_coder.h"
#include "core/bit_coding.h"
#include "core/float_brain.h"
#include "gen05b_06/dct.h"

namespace gen05b_06 {

constexpr uint32_t kBrain2Pool = 67108864;  // bytes

enum Ubi : int { kUbiBrain1 = 0, kUbiBrain2 = 1, kUbiDct = 2 };

template <class BrainTraits>
struct Models {
  using Brain = kesto::float_brain::Brain<BrainTraits>;
  using Coder = kesto::ArithmeticCoder<typename BrainTraits::Coder>;

  // pool1: brain1's pool in bytes. limit and factor are shared by both brains.
  Models(uint32_t pool1, int limit, int factor)
      : brain1(pool1, limit, factor), brain2(kBrain2Pool, limit, factor) {}

  Brain brain1;
  Brain brain2;
  Dct dct;
};

// `dct` seen as a model of one context, so that it codes like a brain.
struct DctCell {
  Dct& dct;
  uint32_t cxt;
  long double p() const { return dct.dp(cxt); }
  template <class Coder>
  void split(Coder& coder) const {
    coder.split(p());
  }
  void update(int y) { dct.dupdate(cxt, y); }
};

}  // namespace gen05b_06
