#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
  // A server thread may still write to a connection the client has just dropped.
  std::signal(SIGPIPE, SIG_IGN);
  // Every server here is on the loopback interface: a proxy from the environment must
  // not stand in between.
  ::setenv("no_proxy", "*", 1);
  ::setenv("NO_PROXY", "*", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
