#pragma once
// Every settings group with its typed keys and their defaults. Each group
// loads all its keys from the document and saves all of them back, in a fixed
// order; the tool pages read and change the values in memory in between.
//
//   CAppSettings& settings = AppSettings();
//   settings.General.Load(CXmlSettings::GetInstance());
//   if (settings.General.Theme.Changed()) ...;
//   settings.Ping.Recent.insert(settings.Ping.Recent.begin(), host);
//   settings.Ping.Save(CXmlSettings::GetInstance());
//
// Placement and column keys are not here: they go straight through
// CXmlSettings (see the key name constants at the end).
#include <string>
#include <vector>

#include "app/Setting.h"
#include "app/XmlSettings.h"

// A named group of typed keys.
class CSettingsGroup {
public:
    explicit CSettingsGroup(std::string name) : m_name(std::move(name)) {}
    virtual ~CSettingsGroup() = default;
    CSettingsGroup(const CSettingsGroup&) = delete;
    CSettingsGroup& operator=(const CSettingsGroup&) = delete;

    const std::string& Name() const { return m_name; }
    // The typed keys in load order.
    const std::vector<CSetting*>& Keys() const { return m_keys; }
    // The key of that readable text, or nullptr.
    CSetting* Find(const std::string& key) const;

    // Loads every key (absent keys keep their values).
    virtual void Load(const CXmlSettings& doc);
    // Saves every key with one write of the file; true when it succeeded.
    bool Save(CXmlSettings& doc);

protected:
    // Puts every key into the document, in save order.
    virtual void WriteKeys(CXmlSettings& doc);
    void WriteSettings(CXmlSettings& doc, const std::vector<CSetting*>& keys) const;

    std::string m_name;
    std::vector<CSetting*> m_keys;
};

// A group that also keeps a newest-first list of recently used entries.
class CRecentGroup : public CSettingsGroup {
public:
    using CSettingsGroup::CSettingsGroup;
    // Newest first; only the first ten entries are stored.
    std::vector<std::string> Recent;

    void Load(const CXmlSettings& doc) override;

protected:
    void WriteKeys(CXmlSettings& doc) override;
};

class CGeneralSettings : public CSettingsGroup {
public:
    CGeneralSettings();

    CColorSetting clrNew{"clrNew", MakeRgb(224, 240, 224)};
    CColorSetting clrOld{"clrOld", MakeRgb(248, 224, 224)};
    CIntSetting UseGridColors{"UseGridColors", 1};
    CColorSetting GridColor1{"Grid Color 1", MakeRgb(240, 235, 235)};
    CColorSetting GridColor2{"Grid Color 2", MakeRgb(255, 255, 255)};
    CStringSetting WaveFile{"Wave File", ""};  // start-up fills in the shipped sound
    CIntSetting PlaySound{"PlaySound", 1};
    CIntSetting StartUp{"StartUp", 0};         // autostart entry, applied by Save
    CIntSetting Minimize{"Minimize", 0};
    CIntSetting Hide{"Hide", 1};
    CIntSetting Country{"Country", 1};
    CIntSetting CheckUpdates{"CheckUpdates", 0};
    CIntSetting CheckInterval{"CheckInterval", 1};   // days
    CUInt32Setting LastCheck{"LastCheck", 0};         // seconds since 1970 UTC
    CIntSetting Theme{"Theme", 0};                    // 0..3; above 3 loads as 3; read when Style is empty
    CStringSetting Style{"Style", ""};                // a Qt style key; empty: the one Theme names
    CIntSetting Colors{"Colors", 0};                  // 0 the desktop's palette, 1 light, 2 dark
    CIntSetting Topmost{"Topmost", 0};
    CIntSetting Tool{"Tool", 0};
    CIntSetting MinimizeWhenClose{"MinimizeWhenClose", 0};
    CIntSetting CacheDNS{"CacheDNS", 1};
    CStringSetting TimestampFormat{"TimestampFormat", "%H:%M:%S"};
    CStringSetting LanguageDefault{"LanguageDefault", "English.rc"};  // never saved
    CStringSetting Language{"Language", "English.rc"};
    // Where the update check asks and the vendor's site; empty means none is
    // configured (the scheduled check then does nothing).
    CStringSetting UpdateServer{"UpdateServer", ""};
    CStringSetting WebSite{"WebSite", ""};
    // The address-echo page the Network tab asks for the external address;
    // empty (the default) means none is configured and nothing is sent.
    CStringSetting ExternalIpUrl{"ExternalIpUrl", ""};

    void Load(const CXmlSettings& doc) override;

protected:
    // Also rewrites the autostart entry when StartUp's mark is set, then
    // clears that mark. LanguageDefault is never written.
    void WriteKeys(CXmlSettings& doc) override;
};

class CNetStatSettings : public CSettingsGroup {
public:
    CNetStatSettings();
    CIntSetting AutoRefresh{"AutoRefresh", 1};
    CIntSetting Refresh{"Refresh", 1000};     // ms
    CIntSetting Highlight{"Highlight", 3000}; // ms
    CIntSetting Logging{"Logging", 0};
    CIntSetting ConvertPort{"Convert Port", 1};
    CIntSetting Resolve{"Resolve", 1};
    CIntSetting LogHostname{"LogHostname", 1};
    CIntSetting ShowUdp{"ShowUdp", 1};
    CIntSetting ShowProperty{"ShowProperty", 1};
    CIntSetting SplitterPos{"SplitterPos", 0};  // pixels
    CIntSetting TrafficColumns{"TrafficColumns", 0};  // bit per shown traffic column, from bytes sent
    // Rules and the log cover the connections of every network namespace,
    // not only this system's, whatever the list shows.
    CIntSetting MonitorAllNamespaces{"MonitorAllNamespaces", 0};
    // Query address of the process pages' web search; "%s" is replaced by the
    // percent-encoded file name.
    CStringSetting WebSearch{"WebSearch", "https://duckduckgo.com/?q=%s"};
};

class CStatisticsSettings : public CSettingsGroup {
public:
    CStatisticsSettings();
    CIntSetting AutoRefresh{"AutoRefresh", 1};
    CIntSetting Interval{"Interval", 1000};  // ms
};

class CArpSettings : public CSettingsGroup {
public:
    CArpSettings();
    CIntSetting AutoRefresh{"AutoRefresh", 1};
    CIntSetting Refresh{"Refresh", 1000};
    CIntSetting Highlight{"Highlight", 3000};
    CIntSetting Logging{"Logging", 0};
    CIntSetting Family{"Family", 0};  // the list's family filter: 0 IPv4, 1 IPv6, 2 both
};

class CPingSettings : public CRecentGroup {
public:
    CPingSettings();
    CIntSetting Number{"Number", 4};
    CIntSetting Size{"Size", 64};        // bytes
    CIntSetting Timeout{"Timeout", 1};   // seconds
    CIntSetting TTL{"TTL", 255};
    CIntSetting Delay{"Delay", 1000};    // ms
    CIntSetting EnableDNS{"Enable DNS", 1};
    CIntSetting NotFragmented{"NotFragmented", 1};
    CIntSetting Interrupt{"Interrupt", 0};
    CIntSetting ShowBar{"ShowBar", 1};
    CIntSetting ShowPopup{"ShowPopup", 0};
    CRealSetting Level{"Level", 50.0};   // percent
};

class CTracerSettings : public CRecentGroup {
public:
    CTracerSettings();
    CIntSetting Timeout{"Timeout", 1};   // seconds
    CIntSetting StartHop{"StartHop", 1};
    CIntSetting EndHop{"EndHop", 30};
    CIntSetting EnableDNS{"Enable DNS", 1};
    CIntSetting ShowBar{"ShowBar", 1};
    CIntSetting PingPath{"PingPath", 0};
    CIntSetting Delay{"Delay", 500};     // ms
    CIntSetting GoOnUnreachable{"GoOnUnreachable", 0};  // trace on past !N, !H, !P
};

class CWhoisSettings : public CRecentGroup {
public:
    CWhoisSettings();
    CIntSetting AutoRedirect{"AutoRedirect", 1};
    CIntSetting Query{"Query", 0};
    CIntSetting Timeout{"Timeout", 10};  // seconds
    CIntSetting UseRdap{"UseRdap", 0};   // ask RDAP instead of port 43
    CIntSetting RdapFallback{"RdapFallback", 0};  // ask RDAP when port 43 gives nothing
};

class CHttpCheckerSettings : public CSettingsGroup {
public:
    CHttpCheckerSettings();
    CIntSetting Query{"Query", 0};       // 0 or 1; above 1 loads as 0
    CIntSetting Period{"Period", 10};
    CIntSetting AutoStart{"AutoStart", 0};
    CIntSetting KeepIp{"KeepIp", 1};
    CIntSetting UseUserAgent{"UseUserAgent", 1};
    CStringSetting UserAgent{"UserAgent", "larkspur.example.org"};
    CIntSetting UseReferer{"UseReferer", 1};
    CStringSetting Referer{"Referer", "http://larkspur.example.org/"};
    CIntSetting ThreadCount{"ThreadCount", 1};
    CIntSetting Timeout{"Timeout", 10};  // seconds
    CIntSetting Logging{"Logging", 1};

    void Load(const CXmlSettings& doc) override;
};

class CDnsQuerySettings : public CRecentGroup {
public:
    CDnsQuerySettings();
    CIntSetting Type{"Type", 0};
};

// All groups of the program.
struct CAppSettings {
    CGeneralSettings General;
    CNetStatSettings NetStat;
    CStatisticsSettings Statistics;
    CArpSettings Arp;
    CPingSettings Ping;
    CTracerSettings Tracer;
    CWhoisSettings Whois;
    CHttpCheckerSettings HttpChecker;
    CDnsQuerySettings DnsQuery;

    // The group of that name, or nullptr; the key in it, or nullptr.
    CSettingsGroup* FindGroup(const std::string& group);
    CSetting* Find(const std::string& group, const std::string& key);
};

// The process-wide groups.
CAppSettings& AppSettings();

// Group and key texts of the values written directly through CXmlSettings.
namespace SettingsNames {
inline constexpr const char* kGeneral = "General";
inline constexpr const char* kNetStat = "NetStat";
inline constexpr const char* kStatistics = "Statistics";
inline constexpr const char* kArp = "ARP";
inline constexpr const char* kPing = "Ping";
inline constexpr const char* kTracer = "Tracer";
inline constexpr const char* kWhois = "Whois";
inline constexpr const char* kHttpChecker = "HTTPChecker";
inline constexpr const char* kDnsQuery = "DnsQuery";
inline constexpr const char* kDialogPositions = "Dialog Positions";
inline constexpr const char* kMainDlg = "MainDlg";
inline constexpr const char* kNetStatModule = "NetStat\\Module";
inline constexpr const char* kNetStatLogger = "NetStat\\Logger";
inline constexpr const char* kArpLogger = "ARP\\Logger";
inline constexpr const char* kIpconfig = "Ipconfig";
inline constexpr const char* kRoute = "Route";
inline constexpr const char* kDnsCache = "DnsCache";
inline constexpr const char* kColumnsWidth = "Columns width";
inline constexpr const char* kColumnsOrder = "Columns order";
}  // namespace SettingsNames
