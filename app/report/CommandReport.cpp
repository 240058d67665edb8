#include "app/report/CommandReport.h"

#include <algorithm>

namespace report {
namespace {

std::map<std::string, Verb>& Registry()
{
    static std::map<std::string, Verb> verbs;
    return verbs;
}

}  // namespace

void RegisterVerb(Verb verb)
{
    std::string name = verb.name;
    Registry()[name] = std::move(verb);
}

const Verb* FindVerb(const std::string& name)
{
    const auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : &it->second;
}

std::vector<const Verb*> AllVerbs()
{
    std::vector<const Verb*> verbs;
    for (const auto& [name, verb] : Registry())
        verbs.push_back(&verb);
    return verbs;
}

}  // namespace report
