#pragma once
// An RDAP answer (JSON) as readable "member: value" text (labelled with the
// protocol's own member names, as a whois answer shows the registry's keys) for the whois answer
// box: names and handles, addresses of a network, status, events with their
// dates, nameservers, entities with their vCard names, roles and contacts,
// remarks and notices. Nesting is followed to a fixed depth, so a hostile
// answer cannot recurse without end.
#include <optional>
#include <string>
#include <string_view>

// The text of an answer; nullopt when the body is not a JSON object.
std::optional<std::string> RenderRdapAnswer(std::string_view body);

// The registrar's RDAP address that a registry's domain answer links to
// (a "related" link of RDAP type with an https address), or nullopt.
std::optional<std::string> FindRdapRegistrarLink(std::string_view body);
