/*
 * Front end of the command line: it recognises help and `report VERB`, turns the words after the
 * verb into arguments, a format and an output path, runs the verb and writes the formatted
 * document to standard output or to a file. A run goes through RunCommandLine, FindVerb,
 * RunReportVerb, ParseRequest, the settings and language preparation, the verb's run function,
 * FormatDocument and the writing step. Parsing mistakes are thrown as UsageError and turned into
 * exit status 2 with a hint at the matching help command; settings are opened read-only before any
 * verb runs.
 */
#include "app/report/ReportCommand.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <ostream>

#include "platform/file/AtomicFile.h"
#include "app/ErrorText.h"
#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/TerminalText.h"
#include "app/report/CommandReport.h"
#include "app/report/ReportFormat.h"

namespace report {
namespace {

constexpr const char* kProgram = "larkspur";

// What the words after the verb asked for.
struct Request {
    Arguments arguments;
    // Empty unless --format was given; ChosenFormat then falls back on the output file name.
    std::optional<Format> format;
    // Empty means standard output.
    std::string outputPath;
    // Set by --help or -h anywhere among the words; parsing still reads every word, but the
    // argument counts are not checked.
    bool help = false;
};

// A bad word: the reason, printed with a hint at the help that applies.
struct UsageError {
    std::string reason;
};

// Compares at most prefix.size() characters from position 0, so a text shorter than the prefix is
// not a match.
bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Linear search by exact name; the result points into verb.options and lives as long as the verb.
const Option* FindOption(const Verb& verb, const std::string& name)
{
    const auto it = std::find_if(verb.options.begin(), verb.options.end(),
                                 [&](const Option& option) { return option.name == name; });
    return it == verb.options.end() ? nullptr : &*it;
}

// Counts of the positional arguments a verb's usage words allow: "HOST"
// is required, "[HOST]" optional, a word ending in "..." repeats.
struct Arity {
    size_t required = 0;
    // required counts the words without a leading '[', most counts all words, and unlimited is set
    // when any word contains "...".
    size_t most = 0;
    bool unlimited = false;
};

// Splits the usage at spaces: "HOST [PORT] [NAME...]" gives required 1, most 3 and unlimited true,
// while an empty usage gives 0 and 0, so any positional argument is then rejected.
Arity ArityOf(const std::string& usage)
{
    Arity arity;
    size_t start = 0;
    while ((start = usage.find_first_not_of(' ', start)) != std::string::npos) {
        // find returns npos for the last word, and min turns that into the string's size so substr
        // takes the rest.
        const size_t end = std::min(usage.find(' ', start), usage.size());
        const std::string word = usage.substr(start, end - start);
        // word has at least one character here, because start points at a non-space.
        if (word.front() != '[')
            ++arity.required;
        ++arity.most;
        if (word.size() >= 3 && word.find("...") != std::string::npos)
            arity.unlimited = true;
        start = end;
    }
    return arity;
}

Request ParseRequest(const Verb& verb, const std::vector<std::string>& words)
{
    Request request;
    bool optionsEnded = false;
    for (size_t index = 0; index < words.size(); ++index) {
        const std::string& word = words[index];
        // A word is positional after "--", when it is "-" alone, empty, or does not begin with
        // '-'; a word such as "-5" is therefore read as an option name.
        if (optionsEnded || word == "-" || word.empty() || word.front() != '-') {
            request.arguments.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            request.help = true;
            continue;
        }
        std::string name = word;
        std::optional<std::string> value;
        // Only a long option splits at '=': "--count=4" gives name "--count" and value "4", while
        // "-o=x" stays one name and is rejected as unknown.
        if (const size_t equals = word.find('='); StartsWith(word, "--") && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        const bool common = name == "--format" || name == "-o" || name == "--output";
        // --format, -o and --output belong to every verb and are never looked up in verb.options.
        const Option* option = common ? nullptr : FindOption(verb, name);
        if (!common && !option)
            throw UsageError{"unknown option '" + name + "'"};
        const bool takesValue = common || !option->valueName.empty();
        if (!takesValue) {
            if (value)
                throw UsageError{"option '" + name + "' takes no value"};
            // A flag is stored with an empty value, so Arguments::Has tells it apart from an
            // absent one.
            request.arguments.options[name] = "";
            continue;
        }
        if (!value) {
            if (index + 1 >= words.size())
                throw UsageError{"option '" + name + "' needs a value"};
            // The next word is taken as the value whatever it looks like: "-o --help" writes to a
            // file named --help.
            value = words[++index];
        }
        // A repeated --format, -o or verb option overwrites the earlier value.
        if (name == "--format") {
            request.format = ParseFormat(*value);
            if (!request.format)
                throw UsageError{"unknown format '" + *value + "' (html, txt, csv or json)"};
        } else if (name == "-o" || name == "--output") {
            if (value->empty())
                throw UsageError{"option '" + name + "' needs a file name"};
            request.outputPath = *value;
        } else {
            request.arguments.options[name] = *value;
        }
    }
    // Help is answered even when positional arguments are missing or in excess.
    if (request.help)
        return request;
    const Arity arity = ArityOf(verb.arguments);
    const size_t given = request.arguments.positional.size();
    if (given < arity.required)
        throw UsageError{"missing " + verb.arguments};
    // With most 1 and two words given, the word named is positional[1], the first one past the
    // limit.
    if (given > arity.most && !arity.unlimited)
        throw UsageError{"unexpected argument '" + request.arguments.positional[arity.most] + "'"};
    return request;
}

// ---- help -----------------------------------------------------------------

std::string Padded(std::string text, size_t width)
{
    // Pads to the column width, or adds two spaces when the text already fills it: a 16-character
    // name at width 14 becomes 18 characters, so the help text never touches it.
    if (text.size() < width)
        text.resize(width, ' ');
    else
        text += "  ";
    return text;
}

void PrintCommonOptions(std::ostream& out)
{
    out << "  " << Padded("--format FORMAT", 24) << "html, txt, csv or json (default: html for an -o file\n"
        << "  " << Padded("", 24) << "named .htm or .html, else txt)\n"
        << "  " << Padded("-o, --output FILE", 24) << "write to FILE (replaced only when the report succeeds)\n"
        << "  " << Padded("-h, --help", 24) << "show this help\n";
}

void PrintVerbList(std::ostream& out)
{
    const auto verbs = AllVerbs();
    // AllVerbs is empty when no verb was registered before the help is printed.
    if (verbs.empty()) {
        out << "  (no reports in this build)\n";
        return;
    }
    for (const Verb* verb : verbs)
        out << "  " << Padded(verb->name, 14) << verb->summary << "\n";
}

void PrintProgramHelp(std::ostream& out)
{
    const std::string program = kProgram;
    out << "Usage: " << Padded(program, 24) << "start the window\n"
        << "       " << program << " report VERB [ARG ...] [OPTION ...]\n"
        << "       " << Padded("", 24) << "print a tool's report without a window\n"
        << "       " << Padded(program + " --version", 24) << "print the version\n"
        << "       " << Padded(program + " --help", 24) << "show this help\n\n"
        << "Report verbs:\n";
    PrintVerbList(out);
    out << "\nReport options:\n";
    PrintCommonOptions(out);
    out << "\nSee '" << kProgram << " report VERB --help' for a verb's own options.\n"
        << "Exit status: 0 done, 1 the query failed, 2 bad arguments.\n";
}

void PrintReportHelp(std::ostream& out)
{
    out << "Usage: " << kProgram << " report VERB [ARG ...] [OPTION ...] [--format FORMAT] [-o FILE]\n\n"
        << "Prints what a tool's Save Report writes, without a window.\n\nVerbs:\n";
    PrintVerbList(out);
    out << "\nOptions of every verb:\n";
    PrintCommonOptions(out);
    out << "\nJSON: one table is an array of objects keyed by column; other reports are\n"
        << "{\"title\", \"heading\", \"sections\": [{\"heading\", \"rows\" or \"text\"}]}.\n"
        << "Exit status: 0 done, 1 the query failed, 2 bad arguments.\n";
}

void PrintVerbHelp(const Verb& verb, std::ostream& out)
{
    out << "Usage: " << kProgram << " report " << verb.name;
    if (!verb.arguments.empty())
        out << " " << verb.arguments;
    out << " [OPTION ...]\n\n" << verb.summary << "\n\nOptions:\n";
    for (const Option& option : verb.options) {
        const std::string left = option.name + (option.valueName.empty() ? "" : " " + option.valueName);
        out << "  " << Padded(left, 24) << option.help << "\n";
    }
    PrintCommonOptions(out);
}

// ---- running --------------------------------------------------------------

// Reasons echo words of the command line and answers of servers: their
// control bytes never reach the terminal.
int Usage(std::ostream& err, const std::string& reason, const std::string& helpCommand)
{
    // Returns kExitUsage, so callers return its result directly as the exit status.
    err << kProgram << ": " << EscapeControlBytes(reason) << "\n"
        << "Try '" << helpCommand << "' for more information.\n";
    return kExitUsage;
}

Format ChosenFormat(const Request& request)
{
    if (request.format)
        return *request.format;
    // Without --format, an output path that CReportWriter::IsHtmlPath accepts gives html, and
    // everything else, standard output included, gives txt.
    return !request.outputPath.empty() && CReportWriter::IsHtmlPath(request.outputPath) ? Format::Html
                                                                                       : Format::Text;
}

int RunReportVerb(const Verb& verb, const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
            const CommandLineHooks& hooks)
{
    // The hint printed with any usage error of this verb, from parsing or from the verb itself.
    const std::string verbHelp = std::string(kProgram) + " report " + verb.name + " --help";
    Request request;
    try {
        // Only UsageError is caught here; any other exception from parsing goes on to the caller.
        request = ParseRequest(verb, words);
    } catch (const UsageError& error) {
        return Usage(err, error.reason, verbHelp);
    }
    if (request.help) {
        PrintVerbHelp(verb, out);
        return kExitOk;
    }

    std::string error;
    // hooks.prepare replaces PrepareReportRun when it is set; either must succeed before the verb
    // runs.
    const auto prepare = hooks.prepare ? hooks.prepare : PrepareReportRun;
    if (!prepare(error)) {
        err << kProgram << ": " << EscapeControlBytes(error) << "\n";
        return kExitFailed;
    }
    Document document;
    // Stays kExitFailed when run throws, and the exception's message becomes the error line.
    int status = kExitFailed;
    try {
        status = verb.run(request.arguments, document, error);
    } catch (const std::exception& exception) {
        error = exception.what();
        status = kExitFailed;
    }
    // A usage error reported by the verb is prefixed with the verb's name and points at the verb's
    // help.
    if (status == kExitUsage)
        return Usage(err, verb.name + ": " + error, verbHelp);
    // Every status other than kExitOk and kExitUsage ends as kExitFailed, and nothing is written.
    if (status != kExitOk) {
        err << kProgram << " report " << verb.name << ": " << (error.empty() ? "failed" : EscapeControlBytes(error))
            << "\n";
        return kExitFailed;
    }

    // The whole text is formatted before anything is written.
    const std::string text = FormatDocument(document, ChosenFormat(request), hooks.clock);
    if (request.outputPath.empty()) {
        out << text;
        out.flush();
        // Checking the stream after flush catches a failed write to standard output, which would
        // otherwise end with the document's status.
        if (!out) {
            err << kProgram << ": cannot write the report to standard output\n";
            return kExitFailed;
        }
        // Only after the text was written does the document's own status become the exit status.
        return document.statusAfterWriting;
    }
    // A nonzero result is an error code, which ErrorText turns into words for the message.
    if (const int code = WriteFileAtomically(request.outputPath, text); code != 0) {
        err << kProgram << ": cannot write '" << EscapeControlBytes(request.outputPath) << "': " << ErrorText(code)
            << "\n";
        return kExitFailed;
    }
    return document.statusAfterWriting;
}

}  // namespace

bool IsCommandLine(const std::vector<std::string>& words)
{
    // Only the first word decides, so "--version" and the toolkit's options fall through to
    // DecideStart.
    return !words.empty() && (words[0] == "report" || words[0] == "--help" || words[0] == "-h");
}

int RunCommandLine(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                   const CommandLineHooks& hooks)
{
    const std::string programHelp = std::string(kProgram) + " --help";
    const std::string reportHelp = std::string(kProgram) + " report --help";
    // main calls this only when IsCommandLine is true, yet an empty word list is still answered
    // with the program help.
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        PrintProgramHelp(out);
        return kExitOk;
    }
    if (words[0] != "report")
        return Usage(err, "unknown command '" + words[0] + "'", programHelp);
    // "larkspur report" alone is a usage error, not the report help.
    if (words.size() < 2)
        return Usage(err, "report: missing VERB", reportHelp);
    const std::string& name = words[1];
    if (name == "--help" || name == "-h") {
        PrintReportHelp(out);
        return kExitOk;
    }
    const Verb* verb = FindVerb(name);
    if (!verb)
        return Usage(err, "report: unknown verb '" + name + "'", reportHelp);
    // The words after the verb's name are passed on; the name itself is not.
    return RunReportVerb(*verb, std::vector<std::string>(words.begin() + 2, words.end()), out, err, hooks);
}

// Opens the settings read-only and loads the settings groups, then a language file; only the
// language step can fail, since a missing settings file reads as defaults.
bool PrepareReportRun(std::string& error)
{
    CXmlSettings& settings = CXmlSettings::GetInstance();
    settings.SetReadOnly(true);
    settings.Open(GetSettingsPath());  // a missing file reads as defaults
    CAppSettings& groups = AppSettings();
    // Only these nine groups are loaded from the settings file.
    for (CSettingsGroup* group : std::initializer_list<CSettingsGroup*>{
             &groups.General, &groups.NetStat, &groups.Statistics, &groups.Arp, &groups.Ping, &groups.Tracer,
             &groups.Whois, &groups.HttpChecker, &groups.DnsQuery})
        group->Load(settings);

    const std::string folder = GetLanguageFolder(GetProgramFolder());
    const CGeneralSettings& general = groups.General;
    // The file named by Language is tried first, and LanguageDefault only when that fails; each
    // stored name is appended to the folder string as it is.
    if (LoadLanguageFile(folder + general.Language.Get()) || LoadLanguageFile(folder + general.LanguageDefault.Get()))
        return true;
    error = "cannot load a language file from '" + folder + "'";
    return false;
}

}  // namespace report
