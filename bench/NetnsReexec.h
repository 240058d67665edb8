#pragma once
// Benchmarks that talk to the network run inside a private namespace: when
// not there yet, the program runs itself again through netns-run.sh (whose
// path the bench target defines as LARKSPUR_NETNS_RUN) with its arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// Returns only inside the namespace; exits when the re-run cannot start.
inline void EnterPrivateNetns(int argc, char** argv) {
    if (std::getenv("LARKSPUR_IN_NETNS")) return;
    std::vector<char*> args{const_cast<char*>(LARKSPUR_NETNS_RUN)};
    static char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::perror("/proc/self/exe");
        std::exit(1);
    }
    args.push_back(self);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::perror("netns-run.sh");
    std::exit(1);
}

}  // namespace bench
