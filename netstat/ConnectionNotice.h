#pragma once
// A connection rule's notice for the popup window, and the text it shows.
#include <string>

#include "monitor/NotifyQueue.h"
#include "netstat/Connection.h"

// The notice of a record: a copy of it that outlives the table's records.
CNotice ConnectionNotice(const CConnection& record, const std::string& message);

// The text of a connection notice, one item per line: the process name (when
// process ids are available), "local : port", for records other than
// listeners "remote : port" and the country when known, an empty line, and
// then an empty line and the message when there is one.
std::string ConnectionNoticeText(const CConnection& record, const std::string& message, bool pidAvailable);
