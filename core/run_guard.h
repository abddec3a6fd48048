// The one place a program turns failures into console text and an exit status.
//
//   std::optional<ByteWriter> out;   // the job creates its output here
//   return kesto::runGuarded(usageText, out, [&] { ...the job... });
//
// A job that returns ends the run with status 0 (the standard output flushed). A kesto::Failure,
// or a std::bad_alloc (reported as "No Memory!"), removes the output this run created, prints the
// usage text (refused arguments) or the failure's one line, and gives status 1.
#pragma once

#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "core/byte_io.h"
#include "core/failure.h"

namespace kesto {

template <class Job>
int runGuarded(std::string_view usage, std::optional<ByteWriter>& out, Job&& job) {
  try {
    try {
      job();
      std::fflush(stdout);
      return 0;
    } catch (const std::bad_alloc&) {
      failNoMemory();
    }
  } catch (const Failure& f) {
    if (out) out->discard();
    if (f.kind == Failure::Kind::kUsage)
      std::fwrite(usage.data(), 1, usage.size(), stdout);
    else
      reportFailure(f);
    std::fflush(stdout);
    return 1;
  }
}

}  // namespace kesto
