// The simulator's log memory and block exchange.

#include "sim_line.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

TEST(SimBlock, Placeholder) {}
