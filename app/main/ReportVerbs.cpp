#include "app/main/ReportVerbs.h"

void RegisterReportVerbs() {
}
