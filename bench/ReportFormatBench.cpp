// Time to format a report whose text section is a long whois answer, in each
// of the four formats of `larkspur report` (html and txt are what Save Report
// writes); a formatting that is linear in the number of lines takes about ten
// times as long for ten times the lines:
//   report_format_bench [--lines 40000,400000] [--runs 3]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/report/ReportFormat.h"

namespace {

report::Document WhoisDocument(int lines) {
    report::Document document;
    document.title = "Whois";
    document.heading = "Query: example.org";
    report::Section answer;
    answer.heading = "whois.example.org";
    answer.text.reserve(size_t(lines) * 48);
    for (int line = 0; line < lines; ++line)
        answer.text += "remarks:        line " + std::to_string(line) + " of a long answer\r\n";
    document.sections.push_back(std::move(answer));
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sizes = "40000,400000";
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0) sizes = argv[i + 1];
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    const struct {
        const char* name;
        report::Format format;
    } formats[] = {{"html", report::Format::Html}, {"txt", report::Format::Text},
                   {"csv", report::Format::Csv},   {"json", report::Format::Json}};
    std::stringstream list(sizes);
    for (std::string size; std::getline(list, size, ',');) {
        const report::Document document = WhoisDocument(std::atoi(size.c_str()));
        std::printf("%8s lines:", size.c_str());
        for (const auto& format : formats) {
            std::vector<double> times;
            size_t bytes = 0;
            for (int run = 0; run < runs; ++run)
                times.push_back(bench::Milliseconds([&] {
                    bytes = report::FormatDocument(document, format.format, [] { return std::time_t(0); }).size();
                }));
            std::printf("  %s %.0f ms (%zu KB)", format.name, bench::Median(times), bytes / 1024);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}
