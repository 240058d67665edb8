/*
 * Implements the settings groups. Each constructor lists pointers to its own setting members in
 * m_keys, and Load and WriteKeys walk that list under the group's name. Save wraps WriteKeys in
 * one batch of the document, so all keys reach the file in a single write. Subclasses override
 * Load to correct values after reading, and WriteKeys to change the order, add the recent list or
 * apply the autostart entry. AppSettings hands out one shared CAppSettings.
 */
#include "app/SettingsKeys.h"

#include "app/Autostart.h"

using namespace SettingsNames;

CSetting* CSettingsGroup::Find(const std::string& key) const {
    // The search is linear, exact and case-sensitive; if two keys have the same text, the first in
    // m_keys wins.
    for (CSetting* setting : m_keys)
        if (setting->Key() == key) return setting;
    return nullptr;
}

void CSettingsGroup::Load(const CXmlSettings& doc) {
    // Each setting's Load result is dropped: an absent key simply keeps its value.
    for (CSetting* setting : m_keys) setting->Load(doc, m_name);
}

bool CSettingsGroup::Save(CXmlSettings& doc) {
    // Everything written between BeginBatch and EndBatch goes out with one file write. The result
    // is EndBatch's alone; the results of the individual Save calls are not looked at.
    doc.BeginBatch();
    WriteKeys(doc);
    return doc.EndBatch();
}

void CSettingsGroup::WriteKeys(CXmlSettings& doc) { WriteSettings(doc, m_keys); }

void CSettingsGroup::WriteSettings(CXmlSettings& doc, const std::vector<CSetting*>& keys) const {
    for (const CSetting* setting : keys) setting->Save(doc, m_name);
}

void CRecentGroup::Load(const CXmlSettings& doc) {
    CSettingsGroup::Load(doc);
    // Recent is replaced by what the document holds, after the typed keys have been loaded.
    Recent = doc.ReadRecentList(m_name);
}

void CRecentGroup::WriteKeys(CXmlSettings& doc) {
    CSettingsGroup::WriteKeys(doc);
    doc.WriteRecentList(m_name, Recent);
}

CGeneralSettings::CGeneralSettings() : CSettingsGroup(kGeneral) {
    m_keys = {&clrNew,   &clrOld,       &UseGridColors,  &GridColor1, &GridColor2,        &WaveFile,
              &StartUp,  &Minimize,     &Hide,           &Country,    &CheckUpdates,      &CheckInterval,
              &LastCheck, &Theme,       &Style,          &Colors,     &Topmost,        &Tool,       &PlaySound,         &MinimizeWhenClose,
              &CacheDNS, &TimestampFormat, &LanguageDefault, &Language, &UpdateServer, &WebSite,
              &ExternalIpUrl};
}

void CGeneralSettings::Load(const CXmlSettings& doc) {
    CSettingsGroup::Load(doc);
    // Clamping uses Set, so a corrected value carries the changed mark: a stored Theme of 7
    // becomes 3, and a Colors of 5 becomes 0.
    if (Theme.Get() > 3) Theme.Set(3);
    if (Colors.Get() < 0 || Colors.Get() > 2) Colors.Set(0);
}

void CGeneralSettings::WriteKeys(CXmlSettings& doc) {
    // PlaySound is written after WaveFile here rather than in m_keys order, and LanguageDefault is
    // left out.
    WriteSettings(doc, {&clrNew, &clrOld, &UseGridColors, &GridColor1, &GridColor2, &WaveFile,
                                    &PlaySound, &StartUp, &Minimize, &Hide, &Country, &CheckUpdates,
                                    &CheckInterval, &LastCheck});
    if (StartUp.Changed()) {
        // Any existing entry is removed first, and one is added back only when StartUp equals 1,
        // so 0 or any other value leaves none. The mark is cleared only here, so the entry is
        // rewritten once per change.
        UnregisterAutostart();
        if (StartUp.Get() == 1) RegisterAutostart();
        StartUp.ClearChanged();
    }
    WriteSettings(doc, {&Theme, &Style, &Colors, &Topmost, &Tool, &MinimizeWhenClose, &CacheDNS, &TimestampFormat,
                                    &Language, &UpdateServer, &WebSite, &ExternalIpUrl});
}

CNetStatSettings::CNetStatSettings() : CSettingsGroup(kNetStat) {
    m_keys = {&AutoRefresh, &Refresh, &Highlight, &Logging,      &ConvertPort,
              &Resolve,     &LogHostname, &ShowUdp, &ShowProperty, &SplitterPos, &WebSearch,
              &TrafficColumns, &MonitorAllNamespaces};
}

CStatisticsSettings::CStatisticsSettings() : CSettingsGroup(kStatistics) { m_keys = {&AutoRefresh, &Interval}; }

CArpSettings::CArpSettings() : CSettingsGroup(kArp) { m_keys = {&AutoRefresh, &Refresh, &Highlight, &Logging, &Family}; }

CPingSettings::CPingSettings() : CRecentGroup(kPing) {
    m_keys = {&Number, &Size, &Timeout, &TTL, &Delay, &EnableDNS, &NotFragmented, &Interrupt, &ShowBar, &ShowPopup,
              &Level};
}

CTracerSettings::CTracerSettings() : CRecentGroup(kTracer) {
    m_keys = {&Timeout, &StartHop, &EndHop, &EnableDNS, &ShowBar, &PingPath, &Delay, &GoOnUnreachable};
}

CWhoisSettings::CWhoisSettings() : CRecentGroup(kWhois) {
    m_keys = {&AutoRedirect, &Query, &Timeout, &UseRdap, &RdapFallback};
}

CHttpCheckerSettings::CHttpCheckerSettings() : CSettingsGroup(kHttpChecker) {
    m_keys = {&Query,      &Period,     &AutoStart,   &KeepIp,  &UseUserAgent, &UserAgent,
              &UseReferer, &Referer,    &ThreadCount, &Timeout, &Logging};
}

void CHttpCheckerSettings::Load(const CXmlSettings& doc) {
    CSettingsGroup::Load(doc);
    // Only values above 1 are reset, so a stored 2 loads as 0.
    if (Query.Get() > 1) Query.Set(0);
}

CDnsQuerySettings::CDnsQuerySettings() : CRecentGroup(kDnsQuery) { m_keys = {&Type}; }

CSettingsGroup* CAppSettings::FindGroup(const std::string& group) {
    // Names are matched exactly against the groups' texts: "ARP" finds Arp, while "Arp" finds
    // nothing.
    CSettingsGroup* groups[] = {&General, &NetStat, &Statistics, &Arp, &Ping, &Tracer, &Whois, &HttpChecker, &DnsQuery};
    for (CSettingsGroup* candidate : groups)
        if (candidate->Name() == group) return candidate;
    return nullptr;
}

CSetting* CAppSettings::Find(const std::string& group, const std::string& key) {
    CSettingsGroup* found = FindGroup(group);
    return found ? found->Find(key) : nullptr;
}

CAppSettings& AppSettings() {
    // Constructed on the first call; since C++11 this initialisation happens only once, even with
    // concurrent callers.
    static CAppSettings settings;
    return settings;
}
