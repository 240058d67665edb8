// Time to read a rule file of many connection rules into the connection
// table and to store them back, as the program does at start and at exit
// (fake socket table, no display):
//   rule_file_bench [--sizes 1000,40000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "RulesTestSupport.h"
#include "monitor/XmlDatabase.h"
#include "support/TempDir.h"

namespace {

double Seconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

// First writes `count` rules to Monitor.xml with a throwaway table and store, which are gone at
// the closing brace. A fresh table and store then time the load, with Open included, and the store
// back.
void Run(int count) {
    testsupport::TempDir dir;
    const std::string path = dir.File("Monitor.xml");
    {
        rulestest::FakeTable fake;
        for (int i = 0; i < count; ++i) {
            auto rule = std::make_unique<CConRule>();
            rule->name = "Rule " + std::to_string(i);
            rule->enabled = true;
            rule->remotePortOn = true;
            // Ports are distinct for counts up to 65536; past that, uint16_t wraps and ports
            // repeat.
            rule->remotePort = uint16_t(i);
            rule->actions = kActionHide;
            fake.table->AddRule(std::move(rule));
        }
        CXmlDatabase store;
        store.Open(path);
        store.StoreConnectRules(*fake.table);
    }
    rulestest::FakeTable fake;
    CXmlDatabase store;
    const auto start = std::chrono::steady_clock::now();
    store.Open(path);
    store.LoadConnectRules(*fake.table);
    const auto loaded = std::chrono::steady_clock::now();
    store.StoreConnectRules(*fake.table);
    const auto stored = std::chrono::steady_clock::now();
    // Prints the rule count read back from the table, so a load that drops rules shows next to
    // `count`.
    std::printf("%6d rules: load %.3f s, store and save %.3f s (%u rules)\n", count, Seconds(loaded - start),
                Seconds(stored - loaded), fake.table->GetRuleCount());
}

}  // namespace

int main(int argc, char** argv) {
    std::string sizes = "1000,40000";
    // Only a --sizes followed by a value counts; when there are several, the last one wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--sizes") == 0) sizes = argv[i + 1];
    std::stringstream list(sizes);
    // A piece that is not a number becomes 0 through atoi, which runs a store and load of an empty
    // rule set.
    for (std::string size; std::getline(list, size, ',');) Run(std::atoi(size.c_str()));
    return 0;
}
