#pragma once
// The checker's list as text: its columns (the page's list and the report
// verb show the same) and the cell texts of one item.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/HttpChecker.h"

struct CHttpColumn {
    uint32_t title;       // language string
    int width;            // default width in the page's list
    bool rightAligned;
    const char* key;      // JSON key of the report
    bool numeric;         // sorts and reports as a number
};

enum HttpColumnIndex {
    kHttpColNumber, kHttpColUrl, kHttpColAddress, kHttpColStatus, kHttpColUptime,
    kHttpColLastAnswer, kHttpColCountry, kHttpColEnabled, kHttpColResponseTime, kHttpColumnCount
};

const std::vector<CHttpColumn>& HttpColumns();

// Cell texts in column order; `row` counts from 0.
std::vector<std::string> HttpItemTexts(const CHttpItem& item, int row);
// "%H:%M:%S" of a local time.
std::string FormatHttpTime(std::time_t time);
