#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
  // A server thread may still write to a connection the client has just dropped.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
