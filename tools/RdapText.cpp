/*
 * Turns an RDAP JSON answer into indented "member: value" lines, and finds a registrar link in it.
 * CRdapWriter walks the parsed object in a fixed order: scalar members, status, the DNSSEC flag,
 * events, nameservers, nested entities with their vCard fields, then remarks. Every line passes
 * through Line, which indents two spaces per depth and drops empty values. The depth limit and the
 * per-array caps bound the work on any input.
 */
#include "tools/RdapText.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Entities refuses to go deeper than this, so the deepest lines are indented 12 spaces.
constexpr int kMaxDepth = 6;
constexpr size_t kMaxItems = 200;  // per array, so a giant answer still renders quickly

// Strings are returned as they are, integers in decimal and booleans as "yes" or "no". Any other
// value gives an empty string, which Line drops, so such members print nothing.
std::string Text(const json& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    return {};
}

class CRdapWriter {
public:
    std::string Take() { return std::move(m_out); }

    void Object(const json& object, int depth)
    {
        if (!object.is_object() || depth > kMaxDepth) return;
        // These are printed in this list's order, whatever order the members have in the answer.
        static const char* const kScalars[] = {
            "objectClassName", "handle",   "ldhName",    "unicodeName", "name",        "type",
            "startAddress",    "endAddress", "ipVersion", "country",    "parentHandle", "startAutnum",
            "endAutnum",       "port43"};
        for (const char* key : kScalars) {
            const auto it = object.find(key);
            if (it != object.end()) Line(depth, key, Text(*it));
        }
        List(object, "status", "status", depth);
        if (const auto it = object.find("secureDNS"); it != object.end() && it->is_object()) {
            if (const auto signedIt = it->find("delegationSigned"); signedIt != it->end())
                Line(depth, "delegationSigned", Text(*signedIt));
        }
        Events(object, depth);
        Nameservers(object, depth);
        Entities(object, depth);
        Remarks(object, "remarks", depth);
        // Notices are printed for the top-level object only.
        if (depth == 0) Remarks(object, "notices", depth);
    }

private:
    // Newlines become spaces so each member stays on one line; for example, depth 2, "handle" and
    // "A\nB" give "    handle: A B".
    void Line(int depth, const std::string& label, const std::string& value)
    {
        if (value.empty()) return;
        m_out.append(static_cast<size_t>(depth) * 2, ' ');
        m_out += label;
        m_out += ": ";
        for (const char c : value) m_out += (c == '\r' || c == '\n') ? ' ' : c;
        m_out += '\n';
    }

    void List(const json& object, const char* key, const char* label, int depth)
    {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_array()) return;
        std::string joined;
        size_t count = 0;
        for (const auto& item : *it) {
            // Items are counted before they are read, so those past 200 are never converted; an
            // empty item is skipped without leaving a stray comma.
            if (++count > kMaxItems) break;
            const std::string text = Text(item);
            if (text.empty()) continue;
            if (!joined.empty()) joined += ", ";
            joined += text;
        }
        Line(depth, label, joined);
    }

    void Events(const json& object, int depth)
    {
        const auto it = object.find("events");
        if (it == object.end() || !it->is_array()) return;
        size_t count = 0;
        for (const auto& event : *it) {
            // A non-object entry ends the list, while an event that lacks its action or date is
            // only skipped.
            if (++count > kMaxItems || !event.is_object()) break;
            const auto action = event.find("eventAction");
            const auto date = event.find("eventDate");
            if (action == event.end() || date == event.end()) continue;
            // For example, action "registration" gives the label "event registration", followed by
            // the date text.
            Line(depth, "event " + Text(*action), Text(*date));
        }
    }

    void Nameservers(const json& object, int depth)
    {
        const auto it = object.find("nameservers");
        if (it == object.end() || !it->is_array()) return;
        size_t count = 0;
        for (const auto& server : *it) {
            if (++count > kMaxItems || !server.is_object()) break;
            const auto name = server.find("ldhName");
            if (name != server.end()) Line(depth, "nameserver", Text(*name));
        }
    }

    void Entities(const json& object, int depth)
    {
        const auto it = object.find("entities");
        // The depth test stops nesting before an entity's details would pass kMaxDepth.
        if (it == object.end() || !it->is_array() || depth + 1 > kMaxDepth) return;
        size_t count = 0;
        for (const auto& entity : *it) {
            if (++count > kMaxItems || !entity.is_object()) break;
            std::string roles;
            if (const auto r = entity.find("roles"); r != entity.end() && r->is_array()) {
                for (const auto& role : *r) {
                    if (!roles.empty()) roles += ", ";
                    roles += Text(role);
                }
            }
            m_out += '\n';
            // The comma-joined roles label the entity; with no roles its handle stands in, and the
            // handle is also printed on its own line one level deeper.
            Line(depth, "entity", roles.empty() ? Text(entity.value("handle", json())) : roles);
            if (const auto handle = entity.find("handle"); handle != entity.end())
                Line(depth + 1, "handle", Text(*handle));
            VCard(entity, depth + 1);
            Events(entity, depth + 1);
            Entities(entity, depth + 1);
            Remarks(entity, "remarks", depth + 1);
        }
    }

    // jCard: ["vcard", [[name, params, type, value...], ...]]
    void VCard(const json& entity, int depth)
    {
        const auto it = entity.find("vcardArray");
        // The jCard shape is required: at least two elements, the second an array of properties.
        if (it == entity.end() || !it->is_array() || it->size() < 2 || !(*it)[1].is_array()) return;
        static const char* const kFields[] = {"fn", "org", "email", "tel", "adr", "kind"};
        size_t count = 0;
        for (const auto& property : (*it)[1]) {
            // A property needs a name, parameters, a type and at least one value; a shorter one,
            // or one past the cap, is skipped and does not end the loop.
            if (++count > kMaxItems || !property.is_array() || property.size() < 4) continue;
            const std::string name = Text(property[0]);
            for (const char* field : kFields) {
                // The values from index 3 on, after the name, parameters and type, are joined into
                // one line.
                if (name == field) Line(depth, field, ValueText(property, 3));
            }
        }
    }

    // A vCard value: a string, or the non-empty strings of a structured value.
    static std::string ValueText(const json& property, size_t first)
    {
        std::string text;
        for (size_t i = first; i < property.size(); ++i) Append(property[i], text, 0);
        return text;
    }
    // Flattens nested arrays to three levels; for example, ["", "", "Main St", "Town"] gives "Main
    // St, Town" with the empty parts dropped. An array nested deeper reaches Text and yields
    // nothing.
    static void Append(const json& value, std::string& text, int depth)
    {
        if (value.is_array() && depth < 3) {
            for (const auto& part : value) Append(part, text, depth + 1);
            return;
        }
        const std::string part = Text(value);
        if (part.empty()) return;
        if (!text.empty()) text += ", ";
        text += part;
    }

    // Description lines are joined with spaces. The title labels the line, or else the key
    // ("remarks" or "notices"); a remark with no description text prints nothing.
    void Remarks(const json& object, const char* key, int depth)
    {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_array()) return;
        size_t count = 0;
        for (const auto& remark : *it) {
            if (++count > kMaxItems || !remark.is_object()) break;
            std::string text;
            if (const auto d = remark.find("description"); d != remark.end() && d->is_array()) {
                for (const auto& line : *d) {
                    if (!text.empty()) text += ' ';
                    text += Text(line);
                }
            }
            const std::string title = Text(remark.value("title", json()));
            Line(depth, title.empty() ? key : title, text);
        }
    }

    std::string m_out;
};

std::optional<json> ParseObject(std::string_view body)
{
    // Parsing without exceptions yields a discarded value for malformed text; valid JSON that is
    // not an object, such as an array, is refused too.
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

}  // namespace

// A valid object that has none of the known members gives an empty string, not nullopt.
std::optional<std::string> RenderRdapAnswer(std::string_view body)
{
    const std::optional<json> answer = ParseObject(body);
    if (!answer) return std::nullopt;
    CRdapWriter writer;
    writer.Object(*answer, 0);
    return writer.Take();
}

std::optional<std::string> FindRdapRegistrarLink(std::string_view body)
{
    const std::optional<json> answer = ParseObject(body);
    if (!answer) return std::nullopt;
    const auto links = answer->find("links");
    if (links == answer->end() || !links->is_array()) return std::nullopt;
    for (const auto& link : *links) {
        if (!link.is_object()) continue;
        const std::string rel = Text(link.value("rel", json()));
        const std::string type = Text(link.value("type", json()));
        const std::string href = Text(link.value("href", json()));
        if (rel == "related" && type == "application/rdap+json" && href.rfind("https://", 0) == 0) return href;
    }
    return std::nullopt;
}
