/*
 * Carries out the actions of a matching connection rule on a record, through a set of service
 * interfaces that tests can replace. CSystemRuleServices owns the real closer, terminator and
 * launcher, and Services() bundles them with the sound player and the notifier into references.
 * Apply then runs the actions in a fixed order and uses the record's flags to avoid repeating the
 * program and the notice. MakeRuleFromConnection builds a new enabled rule whose conditions copy a
 * record's fields.
 */
#include "netstat/ConRuleActions.h"

#include "netstat/QuillConnectTable.h"
#include "netstat/ConnectionProgram.h"
#include "platform/privileged/PrivilegedOps.h"

int CTableConnectionCloser::CloseConnection(const CConnection& record) {
    return m_table.CloseConnection(record);
}

int CProcessTerminator::Terminate(int32_t pid) {
    // Pids below 2 (unknown, process groups, init) are refused there. The
    // user's own processes end here; others through the helper when it runs.
    return platform::GetPrivilegedOps().EndProcess(static_cast<pid_t>(pid)).error;
}

CSystemRuleServices::CSystemRuleServices(CQuillConnectTable& table, IConnectNotifier& notifier)
    : m_closer(table), m_launcher(platform::CreateProgramLauncher()), m_notifier(notifier) {}

CConRuleServices CSystemRuleServices::Services() {
    // The returned struct holds references to this object's members, so this object must outlive
    // every CConRuleActions built from it.
    return {m_closer, m_terminator, *m_launcher, platform::GetSoundPlayer(), m_notifier};
}

void CConRuleActions::Select(const CConRule& rule, CConnection& record) {
    // Selecting a record also clears a hide left by an earlier rule.
    record.flags &= ~kFlagHidden;
    record.selected = true;
    record.textColorOn = rule.textColorOn;
    record.textColor = rule.textColor;
    record.backColorOn = rule.backColorOn;
    record.backColor = rule.backColor;
    record.bold = rule.bold;
    // Being picked out by a rule ends the new-row highlight.
    if (record.status != kStatusClosed) record.status = kStatusNormal;
}

void CConRuleActions::Apply(const CConRule& rule, CConnection& record) {
    const uint32_t actions = rule.actions;
    // When the rule both hides and selects, hiding wins and the colours are not applied.
    if (actions & kActionHide) record.flags |= kFlagHidden;
    if ((actions & kActionSelect) && !(actions & kActionHide)) Select(rule, record);
    if (actions & kActionSound) m_services.sound.Play(m_waveFile);
    // Only TCP records are passed to the closer; the action does nothing on UDP.
    if ((actions & kActionClose) && record.IsTcp()) m_services.closer.CloseConnection(record);
    if (actions & kActionTerminate) m_services.terminator.Terminate(record.pid);
    if ((actions & kActionRunProgram) && !(record.flags & kFlagProgramRun)) {
        LaunchConnectionProgram(m_services.launcher, rule, record);
        // The mark is set whether or not the launch worked, so a failed launch is not retried on
        // the next match.
        record.flags |= kFlagProgramRun;
    }
    if ((actions & kActionMessage) && !(record.flags & kFlagMessageShown)) {
        record.flags |= kFlagMessageShown;
        m_services.notifier.ShowConnectionNotice(record, rule.message);
    }
}

std::unique_ptr<CConRule> MakeRuleFromConnection(const CConnection& record, const std::string& name, bool hide) {
    auto rule = std::make_unique<CConRule>();
    rule->name = name;
    rule->enabled = true;
    // A UDP endpoint has no remote end, and remote conditions never match UDP
    // records: a rule made from one conditions only what it has.
    const bool hasRemoteEnd = record.IsTcp();
    rule->localAddressOn = rule->localPortOn = true;
    rule->remoteAddressOn = rule->remotePortOn = hasRemoteEnd;
    rule->localAddress = record.localAddress;
    rule->localPort = record.localPort;
    rule->remoteAddress = record.remoteAddress;
    rule->remotePort = record.remotePort;
    rule->protocolOn = true;
    rule->protocol = record.protocol;
    rule->stateOn = true;
    rule->state = record.state;
    rule->processOn = true;
    rule->process = record.processName;
    rule->countryOn = true;
    rule->country = record.countryName;
    if (hide) {
        rule->actions = kActionHide;
    } else {
        // The host-name condition belongs only to Add to Rules, and only for TCP records, which
        // have a remote end to resolve.
        rule->hostNameOn = hasRemoteEnd;
        rule->hostName = record.hostName;
    }
    return rule;
}
