// libFuzzer target: the settings file read through the settings store (read
// only, as a report run opens it), every group of typed keys loaded from it,
// and the first elements of its first groups read back through each typed
// reader.
#include <string>
#include <vector>

#include "app/SettingsKeys.h"
#include "names/fuzz/FuzzInput.h"

namespace {

constexpr int kReadGroups = 8;
constexpr int kReadKeysPerGroup = 8;

void ReadEveryWay(const CXmlSettings& doc, const std::string& group, const std::string& key) {
    (void)doc.ReadInt(group, key, 7);
    (void)doc.ReadString(group, key, "");
    (void)doc.ReadBinary(group, key);
    (void)doc.ReadColor(group, key);
    (void)doc.ReadReal(group, key, 0.5);
    (void)doc.ReadUInt32(group, key);
    (void)doc.ReadWindowPlacement(group, key);
    std::vector<int> widths(6, 80);
    doc.ReadColumnWidths(group, key, widths);
    (void)doc.ReadColumnOrder(group, key, 6);
    (void)doc.ReadColumnOrder(group, key, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CFuzzFile file(data, size);
    CXmlSettings doc;
    doc.SetReadOnly(true);
    if (!doc.Open(file.Path())) return 0;

    CAppSettings settings;
    CSettingsGroup* groups[] = {&settings.General, &settings.NetStat, &settings.Statistics,
                                &settings.Arp,     &settings.Ping,    &settings.Tracer,
                                &settings.Whois,   &settings.HttpChecker, &settings.DnsQuery};
    for (CSettingsGroup* group : groups) {
        group->Load(doc);
        (void)doc.ReadRecentList(group->Name());
    }
    (void)doc.IsLogEnabled();
    (void)doc.GetLogPath();
    (void)doc.IsToolEnabled(0xFFFF);

    // The first keys of the first groups the file holds, each through every
    // typed reader (element names are found here; the store turns a name
    // into itself). Each read looks its key up among its siblings, so reading
    // every key of a file of a thousand tiny elements took a million
    // comparisons per input; a few keys reach every reader just as well.
    tinyxml2::XMLDocument names;
    if (names.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS) return 0;
    const tinyxml2::XMLElement* root = names.FirstChildElement(CXmlSettings::kRootName);
    int groupsRead = 0;
    for (auto* group = root ? root->FirstChildElement() : nullptr; group && groupsRead < kReadGroups;
         group = group->NextSiblingElement(), ++groupsRead) {
        int keysRead = 0;
        for (auto* key = group->FirstChildElement(); key && keysRead < kReadKeysPerGroup;
             key = key->NextSiblingElement(), ++keysRead)
            ReadEveryWay(doc, group->Name(), key->Name());
    }
    return 0;
}
