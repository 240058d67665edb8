// Rule actions against fake services, and rules driven by a real table the
// way the connections view drives them.
#include <gtest/gtest.h>

#include "RulesTestSupport.h"
#include "monitor/RuleProgram.h"
#include "netstat/ConnectionProgram.h"

namespace {

using rulestest::FakeServices;
using rulestest::FakeTable;
using rulestest::MiniView;
using rulestest::Row;
using Words = std::vector<std::string>;

// Picks one of the two sample records from the support header; any protocol value other than
// kProtocolTcp gives the UDP sample.
CConnection Record(uint32_t protocol = kProtocolTcp) {
    return protocol == kProtocolTcp ? rulestest::SampleTcp() : rulestest::SampleUdp();
}

CConRule Rule(uint32_t actions) {
    CConRule rule;
    rule.enabled = true;
    rule.actions = actions;
    rule.command = "/opt/my tools/notify";
    rule.commandParameters = "%REM_ADDR%";
    rule.message = "look";
    return rule;
}

// 0x7F sets the low seven action bits. The expected service calls give the order in which Apply
// performs its side effects: sound, close, terminate, run, then notice.
TEST(ConRuleActions, EveryActionInOrder) {
    FakeServices services;
    CConRuleActions actions(services.Services());
    actions.SetWaveFile("/data/beep.wav");
    CConnection record = Record();
    CConRule rule = Rule(0x7F);
    // With commandWindow off the launcher logs a plain "run". The test below leaves the field as
    // Rule() sets it and gets a "terminal" launch instead.
    rule.commandWindow = false;
    actions.Apply(rule, record);
    EXPECT_EQ(services.Take(), (Words{"sound /data/beep.wav", "close 7", "terminate 4242", "run /opt/my tools/notify",
                                      "notice 7 look"}));
    // Hide wins over Select of the same rule.
    EXPECT_TRUE(record.flags & kFlagHidden);
    // Select was applied after Hide but did not clear the hidden flag or set selected.
    EXPECT_FALSE(record.selected);
    // The status stays kStatusNew here. In the Select test, where Select acts alone, the status
    // becomes kStatusNormal.
    EXPECT_EQ(record.status, kStatusNew);
    // Program and message wait for their marks to be cleared; the others act on every match.
    actions.Apply(rule, record);
    // On the second match only sound, close and terminate repeat. The process id 4242 and record
    // id 7 come from the TCP sample.
    EXPECT_EQ(services.Take(), (Words{"sound /data/beep.wav", "close 7", "terminate 4242"}));
}

// Close is requested only for TCP records. The same rule on the UDP sample reaches no service at
// all.
TEST(ConRuleActions, UdpRecordsAreNeverClosed) {
    FakeServices services;
    CConRuleActions actions(services.Services());
    CConnection record = Record(kProtocolUdp);
    actions.Apply(Rule(kActionClose), record);
    EXPECT_TRUE(services.Take().empty());
}

TEST(ConRuleActions, SelectCopiesTheLookAndEndsTheHighlight) {
    FakeServices services;
    CConRuleActions actions(services.Services());
    CConRule rule = Rule(kActionSelect);
    rule.textColorOn = true;
    rule.textColor = 0x0000FF;
    // The rule's back color is set but its switch is off, so the copy below carries the off switch
    // over.
    rule.backColor = 0x123456;  // its switch is off
    rule.bold = true;
    CConnection record = Record();
    // The record starts hidden with its own back color switched on, so the test can see Select
    // undo both.
    record.flags = kFlagHidden;
    record.backColorOn = true;
    // Select clears kFlagHidden, marks the record selected and copies the text-color switch, the
    // text color and bold. The record's backColorOn is overwritten by the rule's off switch, not
    // kept.
    actions.Apply(rule, record);
    EXPECT_FALSE(record.flags & kFlagHidden);
    EXPECT_TRUE(record.selected);
    EXPECT_TRUE(record.textColorOn);
    EXPECT_EQ(record.textColor, 0x0000FFu);
    EXPECT_FALSE(record.backColorOn);
    EXPECT_TRUE(record.bold);
    // Selecting ends the new-row highlight by moving the status from kStatusNew to kStatusNormal.
    EXPECT_EQ(record.status, kStatusNormal);

    // A closed record keeps kStatusClosed, so Select never turns a closed row back into a normal
    // one.
    CConnection closed = Record();
    closed.status = kStatusClosed;
    actions.Apply(rule, closed);
    EXPECT_EQ(closed.status, kStatusClosed);
}

// Run program and Message each leave their own mark on the record. OnRecordStateChanged lets only
// the message act again. OnRecordResolved lets both act again, and the launch is logged as
// "terminal" because Rule() leaves commandWindow at its default.
TEST(ConRuleActions, ProgramAndMessageActAgainOnlyWhenTheirMarksAreCleared) {
    FakeServices services;
    CConRuleActions actions(services.Services());
    CConnection record = Record();
    const CConRule rule = Rule(kActionRunProgram | kActionMessage);
    actions.Apply(rule, record);
    EXPECT_EQ(services.Take().size(), 2u);
    CConRuleActions::OnRecordStateChanged(record);
    actions.Apply(rule, record);
    EXPECT_EQ(services.Take(), (Words{"notice 7 look"}));
    CConRuleActions::OnRecordResolved(record);
    actions.Apply(rule, record);
    EXPECT_EQ(services.Take(), (Words{"terminal /opt/my tools/notify", "notice 7 look"}));
}

// Placeholders are filled after the parameter text is split into arguments. The host name with
// quotes and a semicolon therefore arrives verbatim as one argument, and "a b" stays one argument.
// Quotes in the parameter text only group and are removed: '%COUNTRY%' gives Norway. $(id) and
// unknown placeholders stay literal. A pid of -1 prints as 4294967295, its unsigned value.
TEST(RuleProgram, PlaceholdersStayInsideTheirOwnArgument) {
    CConnection record = Record();
    record.hostName = "evil\" ; rm -rf ~ \"x";
    record.processName = "a b";
    record.pid = -1;
    CConRule rule = Rule(kActionRunProgram);
    rule.commandParameters = "--from=%LOC_ADDR%:%LOC_PORT% %REM_ADDR% \"%HOSTNAME%\" %PROCESS% %REM_ADDR%/%REM_PORT% "
                             "%PID% '%COUNTRY%' %CCODE% $(id) %UNKNOWN%";
    EXPECT_EQ(ConnectionProgramArguments(rule, record),
              (Words{"/opt/my tools/notify", "--from=10.0.0.1:22", "192.0.2.7", "evil\" ; rm -rf ~ \"x", "a b",
                     "192.0.2.7/51000", "4294967295", "Norway", "NO", "$(id)", "%UNKNOWN%"}));

    // An empty command builds nothing to start, so the launch returns false and the launcher
    // records nothing.
    rule.command.clear();
    FakeServices services;
    EXPECT_FALSE(LaunchConnectionProgram(services.launcher, rule, record));
    EXPECT_TRUE(services.launcher.launches.empty());
}

// Single quotes keep the program path with its space in one word, and that first word becomes the
// program. A value with a space, "x y", stays one argument.
TEST(RuleProgram, CommandTextSplitsOffItsProgram) {
    const PlaceholderValues values{{"%IP_ADDR%", "192.0.2.1"}, {"%MAC_ADDR%", "00-11-22-33-44-55"},
                                   {"%HOSTNAME%", "x y"}};
    EXPECT_EQ(CommandTextArguments("'/opt/arp tools/alert' %IP_ADDR% --mac=%MAC_ADDR% %HOSTNAME%", values),
              (Words{"/opt/arp tools/alert", "192.0.2.1", "--mac=00-11-22-33-44-55", "x y"}));
    FakeServices services;
    EXPECT_TRUE(LaunchCommandText(services.launcher, "true %IP_ADDR%", values, false));
    EXPECT_EQ(services.Take(), (Words{"run true"}));
    // A program that cannot be found starts nothing (no ".exe" guessing either).
    EXPECT_FALSE(LaunchCommandText(services.launcher, "notify.exe %IP_ADDR%", values, false));
    EXPECT_FALSE(LaunchCommandText(services.launcher, "", values, false));
    EXPECT_TRUE(services.Take().empty());
}

// A rule made from a record switches on the conditions that describe it and copies their values.
// The "add" form has no actions. The "hide" form has kActionHide as its only action and leaves the
// host-name condition off.
TEST(ConRuleActions, RulesFromAConnection) {
    const CConnection record = Record();
    auto add = MakeRuleFromConnection(record, "Rule #3", false);
    EXPECT_TRUE(add->enabled && add->hostNameOn && add->localAddressOn && add->remotePortOn && add->stateOn &&
                add->processOn && add->countryOn && add->protocolOn);
    EXPECT_EQ(add->actions, 0u);
    EXPECT_EQ(add->hostName, "gate.example.org");
    EXPECT_EQ(add->remoteAddress, record.remoteAddress);
    auto hide = MakeRuleFromConnection(record, "Hide #4", true);
    EXPECT_FALSE(hide->hostNameOn);
    EXPECT_EQ(hide->actions, kActionHide);
    EXPECT_EQ(hide->state, kStateEstablished);
}

// Members are built in declaration order: fake, then services, then actions, then view. This lets
// the initializer list hand services.Services() to actions and the table to the view.
class RulesOnTable : public testing::Test {
protected:
    RulesOnTable() : actions(services.Services()), view(*fake.table, actions) {
        // The view listens to the table, so rule results and row changes reach its shown count.
        fake.table->SetListener(&view);
        // Two TCP rows and one UDP row, so a rule that hides everything brings the shown count
        // from 3 to 0.
        fake.source->rows[platform::kTcp4] = {Row("10.0.0.1", 22, "192.0.2.7", 5000),
                                              Row("10.0.0.1", 40000, "192.0.2.8", 443)};
        fake.source->rows[platform::kUdp4] = {Row("0.0.0.0", 53, "0.0.0.0", 0, platform::kTcpListen)};
    }
    // Adds an enabled rule with the given actions. `set` fills in conditions and texts before the
    // table takes ownership. The returned pointer is what the Hide test later edits under the rule
    // lock.
    CConRule* Add(const char* name, uint32_t actions, void (*set)(CConRule&) = [](CConRule&) {}) {
        auto rule = std::make_unique<CConRule>();
        rule->name = name;
        rule->enabled = true;
        rule->actions = actions;
        set(*rule);
        return fake.table->AddRule(std::move(rule));
    }
    // The table hands out const records, and the cast lets the tests pass the first TCP record on
    // as the view itself would.
    CConnection& First() { return const_cast<CConnection&>(*fake.table->GetTcpList().begin()); }

    FakeTable fake;
    FakeServices services;
    CConRuleActions actions;
    MiniView view;
};

TEST_F(RulesOnTable, AHideRuleWithoutConditionsHidesEverythingUntilDisabled) {
    fake.table->Refresh();
    EXPECT_EQ(view.ShownCount(), 3);
    // With no conditions the rule matches every row, TCP and UDP alike.
    CConRule* hide = Add("all", kActionHide);
    EXPECT_EQ(view.ShownCount(), 0);
    {
        // Rules are edited under the table's rule lock. The row comes back only after Reapply
        // evaluates the rules again.
        Quill::CAutoLock lock(fake.table->RuleLock());
        hide->enabled = false;
    }
    fake.table->Reapply();
    EXPECT_EQ(view.ShownCount(), 3);
}

TEST_F(RulesOnTable, HideAndAddToRulesFromAUdpRowActOnThatRow) {
    // Remote conditions never match UDP, so a rule made from a UDP row leaves
    // them off; otherwise Hide on that row would make a rule that never acts.
    fake.table->Refresh();
    const CConnection& udp = *fake.table->GetUdpList().begin();
    auto add = MakeRuleFromConnection(udp, "udp", false);
    EXPECT_FALSE(add->remoteAddressOn || add->remotePortOn || add->hostNameOn);
    fake.table->AddRule(MakeRuleFromConnection(udp, "hide udp", true));
    // Only the UDP row matches, so 3 rows drop to 2.
    EXPECT_EQ(view.ShownCount(), 2);
    EXPECT_TRUE(udp.flags & kFlagHidden);
}

// As a condition, state 0 matches a record at the refresh where it disappears, while kStateClosed
// never matches. The first refresh closes nothing, so no service is called.
TEST_F(RulesOnTable, StateZeroMatchesExactlyAtClosingAndClosedNever) {
    Add("closing", kActionMessage, [](CConRule& r) { r.stateOn = true; r.state = 0; r.message = "gone"; });
    Add("closed", kActionSound, [](CConRule& r) { r.stateOn = true; r.state = kStateClosed; });
    fake.table->Refresh();
    EXPECT_TRUE(services.Take().empty());
    // Dropping the second source row closes its record at the next refresh, and only the "closing"
    // rule's notice follows.
    fake.source->rows[platform::kTcp4].pop_back();
    fake.table->Refresh();
    // The closed record keeps its place as the second in the TCP list. Its id is read there to
    // build the expected notice.
    const int closedId = std::next(fake.table->GetTcpList().begin())->id;
    EXPECT_EQ(services.Take(), (Words{"notice " + std::to_string(closedId) + " gone"}));
}

// Rules act in the order they were added. Hide marks every row. Each later Select clears the
// hidden flag, and the last Select's color and bold overwrite the earlier one's.
TEST_F(RulesOnTable, LaterSelectWinsAndAnEarlierHideLeavesTheRowShown) {
    Add("hide", kActionHide);
    Add("red", kActionSelect, [](CConRule& r) { r.textColorOn = true; r.textColor = 0x0000FF; });
    Add("blue", kActionSelect, [](CConRule& r) { r.textColorOn = true; r.textColor = 0xFF0000; r.bold = true; });
    fake.table->Refresh();
    EXPECT_EQ(view.ShownCount(), 3);
    EXPECT_TRUE(First().selected);
    EXPECT_EQ(First().textColor, 0xFF0000u);
    EXPECT_TRUE(First().bold);
}

TEST_F(RulesOnTable, ProgramRunsOncePerConnectionAndAgainAfterResolving) {
    // The rule matches local port 22, held in network byte order, hence htons. Only the first
    // source row qualifies.
    Add("run", kActionRunProgram, [](CConRule& r) {
        r.localPortOn = true;
        r.localPort = htons(22);
        r.command = "/bin/echo";
        r.commandParameters = "%HOSTNAME%";
    });
    // The first refresh runs the program with an empty host name. The state change to FIN_WAIT1
    // does not run it again. The resolved name does, once, with the name filled in.
    fake.table->Refresh();
    fake.source->rows[platform::kTcp4][0].state = platform::kTcpFinWait1;
    fake.table->Refresh();
    view.Resolved(First(), "gate.example.org");
    fake.table->Refresh();
    EXPECT_EQ(services.launcher.launches, (std::vector<Words>{{"/bin/echo", ""}, {"/bin/echo", "gate.example.org"}}));
}

}  // namespace
