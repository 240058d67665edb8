#pragma once
// Fakes for the rule engines' tests: a socket table whose rows the test sets,
// and recorders for every service a rule action reaches.
#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "netstat/ConRuleActions.h"
#include "netstat/QuillConnectTable.h"
#include "platform/process/ProcessInfo.h"
#include "tests/netstat/FakeSocketTable.h"

namespace rulestest {

using netstattest::Row;

// A TCP record as the view fills it: 10.0.0.1:22 to 192.0.2.7:51000, sshd, Norway.
inline CConnection SampleTcp(int32_t id = 7, uint32_t state = kStateEstablished) {
    CConnection record;
    record.id = id;
    record.protocol = kProtocolTcp;
    record.state = state;
    record.status = kStatusNew;
    record.pid = 4242;
    record.localAddress = CIpAddress::FromText("10.0.0.1");
    record.localPort = htons(22);
    record.remoteAddress = CIpAddress::FromText("192.0.2.7");
    record.remotePort = htons(51000);
    record.processName = "sshd";
    record.hostName = "gate.example.org";
    record.countryName = "Norway";
    record.countryCode = "NO";
    return record;
}

// A UDP socket on ::1 port 53; its remote end must never show in the log.
inline CConnection SampleUdp() {
    CConnection record = SampleTcp(8, kStateListen);
    record.protocol = kProtocolUdp;
    record.localAddress = CIpAddress::FromText("::1");
    record.localPort = htons(53);
    record.processName.clear();
    record.countryName.clear();
    return record;
}

using netstattest::FakeSocketTable;

// A table on a fake source; `source` stays valid as long as the table.
struct FakeTable {
    FakeTable() {
        auto fake = std::make_unique<FakeSocketTable>();
        source = fake.get();
        table = std::make_unique<CQuillConnectTable>(std::move(fake));
    }
    FakeSocketTable* source;
    std::unique_ptr<CQuillConnectTable> table;
};

// Every service of the rule actions, each writing what it was asked to do
// into one shared list so the order of the actions shows.
struct FakeServices {
    struct Closer : IConnectionCloser {
        explicit Closer(std::vector<std::string>& events) : events(events) {}
        int CloseConnection(const CConnection& record) override {
            events.push_back("close " + std::to_string(record.id));
            return 0;
        }
        std::vector<std::string>& events;
    };
    struct Terminator : IProcessTerminator {
        explicit Terminator(std::vector<std::string>& events) : events(events) {}
        int Terminate(int32_t pid) override {
            events.push_back("terminate " + std::to_string(pid));
            return 0;
        }
        std::vector<std::string>& events;
    };
    struct Launcher : platform::IProgramLauncher {
        explicit Launcher(std::vector<std::string>& events) : events(events) {}
        bool Launch(const std::vector<std::string>& argv, bool inTerminal) override {
            launches.push_back(argv);
            events.push_back(std::string(inTerminal ? "terminal" : "run") + " " + argv[0]);
            return true;
        }
        std::vector<std::string>& events;
        std::vector<std::vector<std::string>> launches;
    };
    struct Sound : platform::ISoundPlayer {
        explicit Sound(std::vector<std::string>& events) : events(events) {}
        bool Play(const std::string& file) override {
            events.push_back("sound " + file);
            return true;
        }
        std::vector<std::string>& events;
    };
    struct Notifier : IConnectNotifier {
        explicit Notifier(std::vector<std::string>& events) : events(events) {}
        void ShowConnectionNotice(const CConnection& record, const std::string& message) override {
            events.push_back("notice " + std::to_string(record.id) + " " + message);
        }
        std::vector<std::string>& events;
    };

    std::vector<std::string> Take() { return std::exchange(events, {}); }
    CConRuleServices Services() { return {closer, terminator, launcher, sound, notifier}; }

    std::vector<std::string> events;
    Closer closer{events};
    Terminator terminator{events};
    Launcher launcher{events};
    Sound sound{events};
    Notifier notifier{events};
};

// What the connections view does with the table and the rules: run the rules
// when a record is added, changes, closes or its name is resolved, and on
// every record when the rule set changes; a row shows while not hidden.
class MiniView : public IConnectListener {
public:
    MiniView(CQuillConnectTable& table, CConRuleActions& actions) : m_table(table), m_actions(actions) {}

    void OnConnectionAdded(CConnection& record) override {
        if (fillProcess && record.processName.empty() && record.pid > 0) {
            CProcessInfo process(record.pid);
            process.Fill(false);
            record.processName = process.Name();
        }
        RunRules(record);
    }
    void OnConnectionChanged(CConnection& record) override {
        CConRuleActions::OnRecordStateChanged(record);
        RunRules(record);
    }
    void OnConnectionClosed(CConnection& record) override { OnConnectionChanged(record); }
    void OnRuleMatched(CConRule& rule, CConnection& record) override { m_actions.Apply(rule, record); }
    void OnRulesChanged() override {
        for (const auto* list : {&m_table.GetTcpList(), &m_table.GetUdpList()})
            for (const CConnection& record : *list) RunRules(const_cast<CConnection&>(record));
    }
    void Resolved(CConnection& record, const std::string& name) {
        record.hostName = name;
        CConRuleActions::OnRecordResolved(record);
        RunRules(record);
    }
    bool fillProcess = false;  // take process names from /proc, as the real view does

    int ShownCount() const {
        int shown = 0;
        for (const auto* list : {&m_table.GetTcpList(), &m_table.GetUdpList()})
            for (const CConnection& record : *list) shown += (record.flags & kFlagShown) != 0;
        return shown;
    }

private:
    void RunRules(CConnection& record) {
        {
            Quill::CAutoLock lock(m_table.RuleLock());
            m_table.MatchRules(record);
        }
        if (record.flags & kFlagHidden) record.flags &= ~kFlagShown;
        else record.flags |= kFlagShown;
    }

    CQuillConnectTable& m_table;
    CConRuleActions& m_actions;
};

}  // namespace rulestest
