// whois_list_convert TLD_FOLDER OUTPUT
//
// Builds the whois server list (Whois.xml) from a folder of per-TLD JSON
// files (one object per file with "tld", "whoisServer" and "rdapServers"),
// adds the "ip" entry with the five regional address registries (ARIN first,
// as its service refers onwards) and writes the list atomically.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <tinyxml2.h>
#include <vector>

#include "platform/file/AtomicFile.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Entry {
    std::string key;
    std::vector<std::string> servers;
    std::vector<std::string> rdapBases;
};

std::vector<std::string> Strings(const json& object, const char* key)
{
    std::vector<std::string> values;
    const auto it = object.find(key);
    if (it == object.end()) return values;
    if (it->is_string() && !it->get<std::string>().empty()) values.push_back(it->get<std::string>());
    if (it->is_array()) {
        for (const auto& item : *it)
            if (item.is_string() && !item.get<std::string>().empty()) values.push_back(item.get<std::string>());
    }
    return values;
}

// The list keeps service roots: "https://rdap.example/v1/" rather than
// ".../v1/domain/", so one base serves domain and address queries alike.
std::string ServiceRoot(std::string url)
{
    if (url.rfind("https://", 0) != 0) return {};
    if (url.back() != '/') url += '/';
    const std::string domain = "domain/";
    if (url.size() > domain.size() && url.compare(url.size() - domain.size(), domain.size(), domain) == 0)
        url.resize(url.size() - domain.size());
    return url;
}

void AddEntry(tinyxml2::XMLElement* root, const Entry& entry)
{
    // One child per server, as readers of the list expect; the RDAP bases
    // ride along in the first child of the key.
    bool first = true;
    for (const std::string& server : entry.servers) {
        auto* child = root->InsertNewChildElement("Entry");
        child->InsertNewChildElement("Domain")->SetText(entry.key.c_str());
        child->InsertNewChildElement("Server")->SetText(server.c_str());
        if (first)
            for (const std::string& base : entry.rdapBases) child->InsertNewChildElement("Rdap")->SetText(base.c_str());
        first = false;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: whois_list_convert TLD_FOLDER OUTPUT\n";
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(argv[1]))
        if (item.path().extension() == ".json") files.push_back(item.path());
    std::sort(files.begin(), files.end());

    std::vector<Entry> entries;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        const json object = json::parse(in, nullptr, false);
        if (!object.is_object() || !object.contains("tld") || !object["tld"].is_string()) {
            std::cerr << "whois_list_convert: skipping " << file << "\n";
            continue;
        }
        Entry entry{"." + object["tld"].get<std::string>(), Strings(object, "whoisServer"), {}};
        for (const std::string& url : Strings(object, "rdapServers"))
            if (std::string root = ServiceRoot(url); !root.empty()) entry.rdapBases.push_back(root);
        if (!entry.servers.empty()) entries.push_back(std::move(entry));
    }
    entries.push_back({"ip",
                       {"whois.arin.net", "whois.ripe.net", "whois.apnic.net", "whois.lacnic.net", "whois.afrinic.net"},
                       {"https://rdap.arin.net/registry/"}});

    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    auto* root = document.NewElement("Larkspur");
    document.InsertEndChild(root);
    root->InsertEndChild(document.NewComment(
        " Whois and RDAP servers by domain suffix, from the whoisserver-world package (ISC);"
        " \"ip\" holds the regional address registries. A copy in the data folder wins. "));
    for (const Entry& entry : entries) AddEntry(root, entry);

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    if (const int error = WriteFileAtomically(argv[2], std::string_view(printer.CStr(), printer.CStrSize() - 1))) {
        std::cerr << "whois_list_convert: " << argv[2] << ": " << std::strerror(error) << "\n";
        return 1;
    }
    std::cout << "whois_list_convert: " << entries.size() << " keys\n";
    return 0;
}
