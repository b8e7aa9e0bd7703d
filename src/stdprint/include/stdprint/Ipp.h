// Standard printers over IPP through libcups: one Get-Printer-Attributes request (RFC 8011,
// PWG 5100.x) read into the PrinterReport of Model.h.
#pragma once

#include "stdprint/Model.h"

#include <string>

namespace orvane::stdprint {

struct IppOptions {
    int timeoutMs = 5000;  // the whole query: connect, request, answer
};

// `uri` is "ipp://ADDRESS[:PORT]/RESOURCE" or "ipps://..." (631 when no port is given). The
// host must be a strict IPv4 address: a name would need a resolver whose wait nobody bounds.
QueryResult QueryIpp(const std::string& uri, const IppOptions& options = {});

}  // namespace orvane::stdprint
