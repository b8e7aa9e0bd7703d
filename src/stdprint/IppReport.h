// What we read from a Get-Printer-Attributes answer that libcups has decoded: the report of
// Model.h. Reached by QueryIpp and by the fuzz target.
#pragma once

#include "stdprint/Model.h"

#include <cups/ipp.h>

namespace orvane::stdprint {

PrinterReport ReadIppReport(ipp_t* response);

}  // namespace orvane::stdprint
