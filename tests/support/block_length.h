// The block length of 0.5b and 0.6 seen from outside: a run of zeros 100 bytes longer than one
// block of 67,108,864 bytes, coded with LZ step 255.
#pragma once

#include <string>
#include <vector>

namespace kesto::test {

// Compresses and restores the run with `settings` (ending in "1 255"); expects progress lines
// at exactly the positions that blocks of 67,108,864 bytes give.
void expectBlockEndInProgress(const std::string& program, const std::vector<std::string>& settings);

}  // namespace kesto::test
