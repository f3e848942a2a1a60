// The main() of every test executable: GoogleTest's own, plus the process setting the
// executables of the program make in theirs. The suites run the simulated service and HTTPS
// servers in the test process, and a write to a connection the client has just dropped must
// fail there, not end the whole run.

#include <gtest/gtest.h>

#include "data/broken_pipes.h"

int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
