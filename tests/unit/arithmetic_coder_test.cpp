// links: kesto_core
#include "core/arithmetic_coder.h"

#include <gtest/gtest.h>

TEST(Placeholder, Builds) { SUCCEED(); }
