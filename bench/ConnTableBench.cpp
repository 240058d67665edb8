// conntable_bench [--sizes 2000,10000,40000] [--runs 5] [--namespaces 10x4000]
//
// Holds N established loopback TCP connections spread over worker processes
// and measures, for each N: a cold table refresh (new table), a steady one
// (nothing changed), one after 1 % of the connections were replaced, the bare
// sock_diag dump of the same tables, a steady refresh with the traffic columns'
// counters against the bare dump that asks for them too, and `ss -tanp` /
// `netstat -tanp` as whole commands. Prints medians, ratios and the table's memory per record.
// Then, over named network namespaces (--namespaces COUNTxN, 0 for none), a
// steady refresh of every namespace at once against `ip netns exec NS ss
// -tanpi` run over each of them.
// Re-executes itself inside a private network namespace (netns-run.sh).
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/NetnsReexec.h"
#include "netstat/QuillConnectTable.h"
#include "platform/netns/NamespaceSocketTable.h"
#include "platform/sockdiag/SockDiag.h"

// The environment handed to each program started with posix_spawnp.
extern char** environ;

namespace {

// Each size's connections are split over this many processes, so no single process needs
// descriptors for all of them; RunSize gives the first N % 20 workers one more, e.g. 10010 gives
// ten workers 501 and ten workers 500.
constexpr int kWorkers = 20;

void Die(const char* what) {
    std::perror(what);
    std::exit(1);
}

// ---- worker processes: each listens on its own port and holds its share of
// connections (client and server end both).

class Worker {
public:
    // Descriptors the parent keeps for its workers; a new worker closes the
    // copies it inherits, so that each worker sees the end of its own pipe.
    static inline std::vector<int> s_parentEnds;

    // `netns` (a /run/netns path) is where the worker's connections live.
    explicit Worker(int count, const std::string& netns = {}) {
        // command carries replacement counts from the parent to the worker; reply carries one
        // ready byte back for each finished step.
        int command[2], reply[2];
        if (pipe(command) || pipe(reply)) Die("pipe");
        m_pid = fork();
        if (m_pid < 0) Die("fork");
        if (m_pid == 0) {
            close(command[1]);
            close(reply[0]);
            // Without this, a later child would hold the write end of an earlier worker's command
            // pipe, and Stop closing the parent's copy would never give that worker end of file.
            for (int fd : s_parentEnds) close(fd);
            // The namespace is entered before Run, so the listener and every connection are made
            // inside it.
            if (!netns.empty()) {
                const int fd = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || setns(fd, CLONE_NEWNET)) Die("setns");
                close(fd);
            }
            Run(count, command[0], reply[1]);
            // _exit skips the exit handlers and stdio buffers the child inherited from the parent
            // through fork.
            _exit(0);
        }
        close(command[0]);
        close(reply[1]);
        m_command = command[1];
        m_reply = reply[0];
        // Recorded so that workers forked later close these copies.
        s_parentEnds.push_back(m_command);
        s_parentEnds.push_back(m_reply);
    }

    // Blocks for one byte, which the worker sends once its first connections are open and again
    // after each Replace.
    void WaitReady() {
        char byte;
        if (read(m_reply, &byte, 1) != 1) Die("worker");
    }
    // Replaces `count` connections with new ones (asynchronously; WaitReady).
    void Replace(uint32_t count) {
        if (write(m_command, &count, sizeof count) != sizeof count) Die("worker command");
    }
    // Closing the command end ends the worker's read loop, so it closes its connections and exits;
    // waitpid reaps it before the reply end is closed.
    void Stop() {
        close(m_command);
        waitpid(m_pid, nullptr, 0);
        close(m_reply);
    }

private:
    static void Run(int count, int command, int reply) {
        // The port is left 0, so bind lets the kernel choose one, and getsockname reads it back
        // for connect.
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) || listen(listener, 4096))
            Die("listen");
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        std::vector<std::pair<int, int>> connections;
        // Connects, then accepts at once, so each connection costs this process two descriptors.
        auto open = [&] {
            int client = socket(AF_INET, SOCK_STREAM, 0);
            if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address)) Die("connect");
            int server = accept(listener, nullptr, nullptr);
            if (server < 0) Die("accept");
            return std::make_pair(client, server);
        };
        for (int i = 0; i < count; ++i) connections.push_back(open());
        char ready = 1;
        (void)!write(reply, &ready, 1);
        // An abortive close leaves no TIME_WAIT behind for the next size.
        auto abortClose = [](int fd) {
            linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            close(fd);
        };
        size_t next = 0;
        uint32_t replace;
        // Each command replaces that many connections round robin, starting where the last command
        // stopped; the worker replies even when nothing was replaced.
        while (read(command, &replace, sizeof replace) == sizeof replace) {
            for (uint32_t i = 0; i < replace && !connections.empty(); ++i, next = (next + 1) % connections.size()) {
                abortClose(connections[next].first);
                abortClose(connections[next].second);
                connections[next] = open();
            }
            (void)!write(reply, &ready, 1);
        }
        // Reached when the command pipe closes or a read comes up short; all remaining connections
        // are closed abortively.
        for (auto [client, server] : connections) {
            abortClose(client);
            abortClose(server);
        }
    }

    pid_t m_pid = -1;
    int m_command = -1, m_reply = -1;
};

// ---- measuring

using Clock = std::chrono::steady_clock;

double Milliseconds(const std::function<void()>& body) {
    auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An even count averages the middle two, e.g. {1, 2, 3, 10} gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a command with its output thrown away; the time of the whole command.
double CommandMilliseconds(const std::vector<const char*>& argv) {
    // Both standard output and standard error go to /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    // The timed body spans spawn to waitpid, so process start-up and exit count as part of the
    // command; the exit status is not looked at.
    return Milliseconds([&] {
        pid_t pid;
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)) Die(args[0]);
        waitpid(pid, nullptr, 0);
    });
}

// Bytes malloc has handed out and not yet freed; the difference around a cold refresh is taken as
// the table's memory.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Counts added, changed and closed events, so a refresh after replacement can be checked for
// having seen them; rule callbacks are ignored.
class CountingListener : public IConnectListener {
public:
    void OnConnectionAdded(CConnection&) override { ++events; }
    void OnConnectionChanged(CConnection&) override { ++events; }
    void OnConnectionClosed(CConnection&) override { ++events; }
    void OnRuleMatched(CConRule&, CConnection&) override {}
    void OnRulesChanged() override {}
    size_t events = 0;
};

// A file that cannot be opened is skipped without a message, and the existing value stays.
void WriteSysctl(const char* path, const std::string& value) {
    FILE* file = std::fopen(path, "w");
    if (!file) return;
    std::fputs(value.c_str(), file);
    std::fclose(file);
}

// An unreadable or unparsable file gives 0.
long ReadSysctl(const char* path) {
    FILE* file = std::fopen(path, "r");
    long value = 0;
    if (file) {
        if (std::fscanf(file, "%ld", &value) != 1) value = 0;
        std::fclose(file);
    }
    return value;
}

// With 2000 connections per worker, needed is 2 × 2001 + 64 = 4066. nr_open is raised first
// because the descriptor limit cannot go above it.
void PrepareLimits(int perWorker) {
    // Each worker holds two descriptors per connection.
    const rlim_t needed = static_cast<rlim_t>(2 * (perWorker + 1) + 64);
    if (ReadSysctl("/proc/sys/fs/nr_open") < static_cast<long>(needed))
        WriteSysctl("/proc/sys/fs/nr_open", std::to_string(needed));
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < needed) {
        limit.rlim_cur = needed;
        limit.rlim_max = std::max(limit.rlim_max, needed);
        if (setrlimit(RLIMIT_NOFILE, &limit)) Die("setrlimit");
    }
    // These belong to the namespace: more ephemeral ports, longer accept queues.
    WriteSysctl("/proc/sys/net/ipv4/ip_local_port_range", "1024 65000");
    WriteSysctl("/proc/sys/net/core/somaxconn", "8192");
}

// Starts the workers for one size, then runs each pass on a fresh table: cold, steady against
// dump, both again with traffic counters, then after 1 % replacement. It stops the workers and
// prints medians and ratios.
void RunSize(int connections, int runs) {
    std::vector<Worker> workers;
    workers.reserve(kWorkers);
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back(connections / kWorkers + (i < connections % kWorkers ? 1 : 0));
    for (auto& worker : workers) worker.WaitReady();

    std::vector<double> cold, steady, replaced, dump, trafficSteady, trafficDump, ss, netstat;
    double bytesPerRecord = 0;
    size_t records = 0;
    for (int run = 0; run < runs; ++run) {
        CountingListener listener;
        // Taken before the table is built, so the figure includes the table object and what its
        // cold refresh allocates.
        const size_t heapBefore = HeapInUse();
        auto table = std::make_unique<CQuillConnectTable>(platform::CreateSockDiagSocketTable());
        table->SetListener(&listener);
        cold.push_back(Milliseconds([&] { table->Refresh(); }));
        records = table->GetTcpCount() + table->GetUdpCount();
        bytesPerRecord = static_cast<double>(HeapInUse() - heapBefore) / static_cast<double>(records);
        // Steady refreshes and bare dumps alternate, so that both see the
        // same load of a shared machine; then the same with tcp_info asked for.
        platform::SockDiagRowReader reader;
        // Five steady refreshes, each followed by a bare dump of every socket kind.
        auto measure = [&](std::vector<double>& refreshes, std::vector<double>& dumps) {
            for (int i = 0; i < 5; ++i) {
                refreshes.push_back(Milliseconds([&] { table->Refresh(); }));
                size_t messages = 0;
                dumps.push_back(Milliseconds([&] {
                    for (int kind = 0; kind < platform::kSocketTableKinds; ++kind) {
                        size_t count = 0;
                        if (reader.DumpOnly(static_cast<platform::SocketTableKind>(kind), count)) Die("dump");
                        messages += count;
                    }
                }));
                // Every connection has a client and a server socket, so a dump with fewer than 2N
                // messages missed some.
                if (messages < static_cast<size_t>(2 * connections)) Die("dump too short");
            }
        };
        measure(steady, dump);
        table->SetTrafficWanted(true);
        reader.SetTrafficWanted(true);
        table->Refresh();  // the first pass with counters sets every record's
        measure(trafficSteady, trafficDump);
        table->SetTrafficWanted(false);
        reader.SetTrafficWanted(false);

        // 1 % replaced, spread over the workers.
        const uint32_t share = std::max(1, connections / 100 / kWorkers);
        for (auto& worker : workers) worker.Replace(share);
        for (auto& worker : workers) worker.WaitReady();
        listener.events = 0;
        replaced.push_back(Milliseconds([&] { table->Refresh(); }));
        // Each replaced connection closes two sockets and opens two, so about four events per
        // replacement are expected; too few only prints a warning.
        if (listener.events < 2 * share * kWorkers * 2)
            std::fprintf(stderr, "  (only %zu events after the replacement)\n", listener.events);
        table->Tick(0);
        table->PurgeClosed();
        ss.push_back(CommandMilliseconds({"ss", "-tanp"}));
        // netstat is timed in the first three runs only, and its median is taken over those.
        if (run < 3) netstat.push_back(CommandMilliseconds({"netstat", "-tanp"}));
    }
    for (auto& worker : workers) worker.Stop();
    // Cleared because the closed descriptor numbers may be reused by the next size's pipes.
    Worker::s_parentEnds.clear();

    const double mCold = Median(cold), mSteady = Median(steady), mReplaced = Median(replaced), mDump = Median(dump),
                 mTrafficSteady = Median(trafficSteady), mTrafficDump = Median(trafficDump), mSs = Median(ss),
                 mNetstat = Median(netstat);
    std::printf("\nN = %d connections (%zu records), medians of %d runs, milliseconds\n", connections, records, runs);
    std::printf("  cold refresh          %9.2f\n", mCold);
    std::printf("  steady refresh        %9.2f\n", mSteady);
    std::printf("  refresh, 1%% replaced  %9.2f\n", mReplaced);
    std::printf("  bare sock_diag dump   %9.2f\n", mDump);
    std::printf("  steady, traffic on    %9.2f\n", mTrafficSteady);
    std::printf("  dump with tcp_info    %9.2f\n", mTrafficDump);
    std::printf("  ss -tanp              %9.2f\n", mSs);
    std::printf("  netstat -tanp         %9.2f\n", mNetstat);
    std::printf("  steady / dump         %9.2f   (target <= 1.3)\n", mSteady / mDump);
    std::printf("  1%% replaced / steady  %9.2f   (target <= 1.5)\n", mReplaced / mSteady);
    std::printf("  traffic: steady/dump  %9.2f   (target <= 1.3)\n", mTrafficSteady / mTrafficDump);
    std::printf("  ss / steady           %9.2f   (target >= 5)\n", mSs / mSteady);
    std::printf("  cold / ss             %9.2f   (target <= 1)\n", mCold / mSs);
    std::printf("  netstat / steady      %9.2f\n", mNetstat / mSteady);
    std::printf("  memory per record     %9.0f bytes (target < 512)\n", bytesPerRecord);
    std::fflush(stdout);
}

// Runs a command to its end, output thrown away; dies when it fails.
void Run(const std::vector<std::string>& words) {
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    CommandMilliseconds(argv);
}

// Creates each named namespace with its loopback up and one worker holding perNamespace
// connections in it. Each run reads every namespace at once through NamespaceSocketTable and times
// ss run in each namespace in turn.
void RunNamespaces(int count, int perNamespace, int runs) {
    std::vector<std::string> names;
    std::vector<Worker> workers;
    workers.reserve(count);
    for (int i = 0; i < count; ++i) {
        names.push_back("conntable-bench-" + std::to_string(i));
        Run({"ip", "netns", "add", names.back()});
        Run({"ip", "-n", names.back(), "link", "set", "lo", "up"});
        workers.emplace_back(perNamespace, "/run/netns/" + names.back());
    }
    for (auto& worker : workers) worker.WaitReady();

    std::vector<double> cold, steady, ss;
    size_t records = 0;
    for (int run = 0; run < runs; ++run) {
        CQuillConnectTable table(std::make_unique<platform::NamespaceSocketTable>(platform::CreateSocketTable()));
        CountingListener listener;
        table.SetListener(&listener);
        if (table.SelectNamespaces({platform::NamespaceSelection::kAll, 0})) Die("select namespaces");
        cold.push_back(Milliseconds([&] { table.Refresh(); }));
        records = table.GetTcpCount() + table.GetUdpCount();
        // Two records per connection in every namespace; fewer means some namespace was not read.
        if (records < static_cast<size_t>(2 * count * perNamespace)) Die("namespaces not all read");
        for (int i = 0; i < 5; ++i) steady.push_back(Milliseconds([&] { table.Refresh(); }));
        ss.push_back(Milliseconds([&] {
            // One ip netns exec per namespace, all in one timing, against one refresh that covers
            // them all.
            for (const std::string& name : names) Run({"ip", "netns", "exec", name, "ss", "-tanpi"});
        }));
    }
    for (auto& worker : workers) worker.Stop();
    Worker::s_parentEnds.clear();
    // The namespaces go only after their workers have stopped.
    for (const std::string& name : names) Run({"ip", "netns", "del", name});

    const double mCold = Median(cold), mSteady = Median(steady), mSs = Median(ss);
    std::printf("\nAll namespaces: %d x %d connections (%zu records), medians of %d runs, milliseconds\n", count,
                perNamespace, records, runs);
    std::printf("  cold refresh          %9.2f\n", mCold);
    std::printf("  steady refresh        %9.2f\n", mSteady);
    std::printf("  ip netns exec ss -tanpi, each  %9.2f\n", mSs);
    std::printf("  ss / steady           %9.2f   (target >= 5)\n", mSs / mSteady);
    std::printf("  ss / cold             %9.2f\n", mSs / mCold);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bench::EnterPrivateNetns(argc, argv);
    std::vector<int> sizes{2000, 10000, 40000};
    int runs = 5;
    int namespaceCount = 10, perNamespace = 4000;
    // Options are read in pairs; a trailing flag without a value is ignored, and an unknown flag
    // is skipped along with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--namespaces")) {
            namespaceCount = std::atoi(argv[i + 1]);
            // atoi stops at the x, so "10x4000" gives 10 namespaces of 4000; without an x the
            // per-namespace count is 0, which skips the namespace pass.
            const char* times = std::strchr(argv[i + 1], 'x');
            perNamespace = times ? std::atoi(times + 1) : 0;
        } else if (!std::strcmp(argv[i], "--runs")) {
            runs = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--sizes")) {
            sizes.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoi(item));
        }
    }
    const int largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
    // Sized for the larger of one worker's share of the biggest size and one namespace, since each
    // namespace has a single worker.
    PrepareLimits(std::max(largest / kWorkers, perNamespace));
    // Ignored so that a write to the pipe of a worker that has gone fails with an error instead of
    // killing the benchmark.
    signal(SIGPIPE, SIG_IGN);
    // Each size is measured in at least one run, even when --runs is 0 or less.
    for (int size : sizes) RunSize(size, std::max(1, runs));
    if (namespaceCount > 0 && perNamespace > 0) RunNamespaces(namespaceCount, perNamespace, std::max(1, runs));
    return 0;
}
