/*
 * Splits a command text into argv, expands placeholders in the arguments only, and launches it
 * when the first word resolves to an executable.
 */
#include "monitor/RuleProgram.h"

std::vector<std::string> CommandTextArguments(const std::string& commandText, const PlaceholderValues& values) {
    std::vector<std::string> words = SplitCommandLine(commandText);
    // The program word is taken as written; only its arguments carry placeholders.
    for (size_t i = 1; i < words.size(); ++i) words[i] = ExpandPlaceholders(words[i], values);
    return words;
}

bool LaunchCommandText(platform::IProgramLauncher& launcher, const std::string& commandText,
                       const PlaceholderValues& values, bool inTerminal) {
    std::vector<std::string> argv = CommandTextArguments(commandText, values);
    // Empty text or a program FindExecutable cannot resolve returns false before the launcher is
    // called.
    return !argv.empty() && !platform::FindExecutable(argv[0]).empty() && launcher.Launch(argv, inTerminal);
}
