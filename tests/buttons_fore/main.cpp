/*
 * Runs the tests, closes their shared desktop, and returns the result.
 */
#include "buttons_fore/pair.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    vptest::CloseDesktop();
    return result;
}
