// Replays committed fuzz inputs through the fuzz targets' entry points, so the
// corpus every target has grown (and each input kept for a fault that was
// mended) runs on every build, under the sanitizers in CI's second tree.
//
//   fuzz_corpus_replay TARGET PATH...
//
// Every regular file under each PATH (folders are walked, in name order) is
// one input. The run fails when an input crashes the target or trips a
// sanitizer (the input's path is printed first), and also when the paths hold
// no input at all: a corpus that went missing must not pass in silence.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargets.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The input under way, kept where a fatal-signal handler or the sanitizer's
// death callback can print it without allocating.
char g_input[4096];

void WriteCurrentInput() {
    const char prefix[] = "fuzz_corpus_replay: fault on input ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, g_input, strnlen(g_input, sizeof g_input));
    (void)!write(STDERR_FILENO, "\n", 1);
}

void OnFatalSignal(int signal) {
    WriteCurrentInput();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

std::vector<std::filesystem::path> InputsUnder(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_regular_file(path)) {
        inputs.push_back(path);
    } else if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET PATH...\n", argv[0]);
        return 2;
    }
    const FuzzTarget* target = FindFuzzTarget(argv[1]);
    if (!target) {
        std::fprintf(stderr, "fuzz_corpus_replay: no fuzz target named %s\n", argv[1]);
        return 2;
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(WriteCurrentInput);
#endif
    for (int fatal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) signal(fatal, OnFatalSignal);

    size_t count = 0, bytes = 0;
    for (int i = 2; i < argc; ++i) {
        for (const std::filesystem::path& input : InputsUnder(argv[i])) {
            std::ifstream file(input, std::ios::binary);
            const std::vector<uint8_t> data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            if (!file.good() && !file.eof()) {
                std::fprintf(stderr, "fuzz_corpus_replay: cannot read %s\n", input.c_str());
                return 1;
            }
            std::snprintf(g_input, sizeof g_input, "%s", input.c_str());
            // libFuzzer never passes a null pointer, not even for an empty input.
            static const uint8_t kNothing = 0;
            target->testOneInput(data.empty() ? &kNothing : data.data(), data.size());
            ++count;
            bytes += data.size();
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "fuzz_corpus_replay: %s: no inputs under the given paths\n", target->name);
        return 1;
    }
    std::printf("%s: %zu inputs (%zu bytes) replayed, no faults\n", target->name, count, bytes);
    return 0;
}
