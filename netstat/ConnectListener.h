#pragma once
// How the connection table reports to its single listener (the connections
// view). Every call is made on the thread that drives the table.
#include "monitor/ConRule.h"
#include "netstat/Connection.h"

class IConnectListener {
public:
    virtual ~IConnectListener() = default;
    // A record was added, or is to be shown again (a hiding rule stopped
    // applying, or ReplayShown).
    virtual void OnConnectionAdded(CConnection& record) = 0;
    // The record's TCP state changed.
    virtual void OnConnectionChanged(CConnection& record) = 0;
    // The record was just marked closed.
    virtual void OnConnectionClosed(CConnection& record) = 0;
    // An enabled rule matches the record (called from MatchRules).
    virtual void OnRuleMatched(CConRule& rule, CConnection& record) = 0;
    // The rule set, the monitor switch or the UDP switch changed.
    virtual void OnRulesChanged() = 0;
    // The record is about to be destroyed (purged after it closed, or
    // removed): whoever keeps a pointer to it lets go of it now.
    virtual void OnConnectionRemoved(CConnection& record) {}
};
