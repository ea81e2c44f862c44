// quorvin-testbridge --data-dir DIR [--ui-dir DIR] [--port N] [--probe scripted|x11] [--platform TEXT]
//
// Runs the real core behind 127.0.0.1 for browser and script tests. Once it
// serves it prints one JSON line {"port": N, "token": "..."}; every request
// must carry that token. Runs until SIGINT or SIGTERM (or its parent dies).

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "test_bridge.h"

namespace {

int usage(const std::string& problem) {
  std::cerr << "quorvin-testbridge: " << problem << "\n"
            << "usage: quorvin-testbridge --data-dir DIR [--ui-dir DIR] [--port N] "
               "[--probe scripted|x11] [--platform TEXT]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using quorvin::testbridge::BridgeOptions;
  using quorvin::testbridge::TestBridge;

  BridgeOptions options;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return usage("missing value for " + flag);
    const std::string value = argv[++i];
    if (flag == "--data-dir") {
      options.data_dir = value;
    } else if (flag == "--ui-dir") {
      options.ui_dir = value;
    } else if (flag == "--port") {
      try {
        std::size_t used = 0;
        port = std::stoi(value, &used);
        if (used != value.size() || port < 0 || port > 65535) throw std::out_of_range(value);
      } catch (const std::exception&) {
        return usage("bad port: " + value);
      }
    } else if (flag == "--probe") {
      options.probe = value;
    } else if (flag == "--platform") {
      options.platform = value;
    } else {
      return usage("unknown option " + flag);
    }
  }
  if (options.data_dir.empty()) return usage("--data-dir is required");

  // Signals are taken by sigwait below; every thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A test runner that dies without cleaning up must not leave us behind.
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  auto bridge = TestBridge::create(std::move(options));
  if (!bridge) {
    std::cerr << bridge.error() << std::endl;
    return 1;
  }
  auto serving = (*bridge)->start(port);
  if (!serving) {
    std::cerr << "quorvin-testbridge: " << serving.error() << std::endl;
    return 1;
  }

  quorvin::Json ready{{"port", *serving}, {"token", (*bridge)->token()}};
  std::cout << ready.dump() << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  (*bridge)->stop();
  return 0;
}
