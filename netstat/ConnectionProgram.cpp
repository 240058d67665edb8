/*
 * Maps a connection record to placeholder values, then builds and launches a connection rule's
 * program as an argument vector: the command first, then the expanded parameters.
 */
#include "netstat/ConnectionProgram.h"

#include "monitor/RuleText.h"

PlaceholderValues ConnectionPlaceholders(const CConnection& record) {
    return {
        {"%LOC_ADDR%", record.localAddress.ToText()},
        {"%LOC_PORT%", PortToText(record.localPort)},
        {"%REM_ADDR%", record.remoteAddress.ToText()},
        {"%REM_PORT%", PortToText(record.remotePort)},
        {"%PID%", std::to_string(static_cast<uint32_t>(record.pid))},
        {"%PROCESS%", record.processName},
        {"%HOSTNAME%", record.hostName},
        {"%COUNTRY%", record.countryName},
        {"%CCODE%", record.countryCode},
    };
}

std::vector<std::string> ConnectionProgramArguments(const CConRule& rule, const CConnection& record) {
    // An empty vector means there is nothing to start, so LaunchConnectionProgram never calls the
    // launcher for a rule without a command.
    if (rule.command.empty()) return {};
    std::vector<std::string> argv{rule.command};
    for (std::string& argument : BuildArguments(rule.commandParameters, ConnectionPlaceholders(record)))
        argv.push_back(std::move(argument));
    return argv;
}

bool LaunchConnectionProgram(platform::IProgramLauncher& launcher, const CConRule& rule,
                             const CConnection& record) {
    std::vector<std::string> argv = ConnectionProgramArguments(rule, record);
    // The launcher is asked only when there is an argument vector, and its answer becomes the
    // return value.
    return !argv.empty() && launcher.Launch(argv, rule.commandWindow);
}
