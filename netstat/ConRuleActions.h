#pragma once
// What a matching connection rule does to a record (the connections view
// calls Apply from its OnRuleMatched), and the small services the actions
// reach out to, so that each can be replaced in a test.
#include <cstdint>
#include <memory>
#include <string>

#include "monitor/ConRule.h"
#include "netstat/Connection.h"
#include "platform/launch/ProgramLauncher.h"
#include "platform/sound/SoundPlayer.h"

class CQuillConnectTable;

class IConnectionCloser {
public:
    virtual ~IConnectionCloser() = default;
    // Resets a TCP connection; 0 or the system's error code.
    virtual int CloseConnection(const CConnection& record) = 0;
};

class IProcessTerminator {
public:
    virtual ~IProcessTerminator() = default;
    // Ends the process at once; 0 or the errno. Pids below 1 are refused.
    virtual int Terminate(int32_t pid) = 0;
};

class IConnectNotifier {
public:
    virtual ~IConnectNotifier() = default;
    // Shows (or updates) the popup notice of the record with the rule's message.
    virtual void ShowConnectionNotice(const CConnection& record, const std::string& message) = 0;
};

// The table's own reset of a TCP connection.
class CTableConnectionCloser : public IConnectionCloser {
public:
    explicit CTableConnectionCloser(CQuillConnectTable& table) : m_table(table) {}
    int CloseConnection(const CConnection& record) override;

private:
    CQuillConnectTable& m_table;
};

// SIGKILL through the privileged commands (platform/privileged).
class CProcessTerminator : public IProcessTerminator {
public:
    int Terminate(int32_t pid) override;
};

struct CConRuleServices {
    IConnectionCloser& closer;
    IProcessTerminator& terminator;
    platform::IProgramLauncher& launcher;
    platform::ISoundPlayer& sound;
    IConnectNotifier& notifier;
};

// The real services for the connections view: the table's reset, SIGKILL,
// the posix_spawn launcher and the desktop sound; the popup is the caller's.
class CSystemRuleServices {
public:
    CSystemRuleServices(CQuillConnectTable& table, IConnectNotifier& notifier);
    CConRuleServices Services();

private:
    CTableConnectionCloser m_closer;
    CProcessTerminator m_terminator;
    std::unique_ptr<platform::IProgramLauncher> m_launcher;
    IConnectNotifier& m_notifier;
};

class CConRuleActions {
public:
    explicit CConRuleActions(CConRuleServices services) : m_services(services) {}

    // The file played by the sound action (the "Wave File" setting).
    void SetWaveFile(std::string file) { m_waveFile = std::move(file); }

    // Every action of the rule, in this order: hide; select (colours and bold,
    // unless the rule also hides); sound; close the connection; terminate the
    // process; run the program (once until the record's program mark is
    // cleared); show the popup notice (once until its message mark is
    // cleared). Results of close, terminate and launch are ignored.
    void Apply(const CConRule& rule, CConnection& record);

    // Marks that let the program and the message act again: a state change
    // or closing re-arms the message, a resolved host name both.
    static void OnRecordStateChanged(CConnection& record) { record.flags &= ~kFlagMessageShown; }
    static void OnRecordResolved(CConnection& record) { record.flags &= ~(kFlagMessageShown | kFlagProgramRun); }

private:
    static void Select(const CConRule& rule, CConnection& record);

    CConRuleServices m_services;
    std::string m_waveFile;
};

// Rules made from a connection by the view's Add to Rules and Hide commands:
// conditions on the record's endpoints, protocol, state, process and country,
// plus its host name for Add to Rules; Hide adds the Hide action. Enabled.
std::unique_ptr<CConRule> MakeRuleFromConnection(const CConnection& record, const std::string& name, bool hide);
