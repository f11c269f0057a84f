/*
 * Runs the module's process-attach step before GoogleTest starts any test.
 */
#include <gtest/gtest.h>

#include "com/module_state.h"

int main(int argc, char** argv) {
  kelvo::com::OnProcessAttach();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
