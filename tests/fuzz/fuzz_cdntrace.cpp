// The CDN's key=value trace document, as the download-error dialog reads it.
#include "fuzzsupport.h"

#include "ui/cloudflarecdntrace.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvane::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString trace = QString::fromUtf8(korvane::fuzz::bytes(data, size));
    const korvane::launcher::TCloudflareCdnTrace::TDiagnosticTraceOutput output(trace);
    (void)output.diagnosticSummary();
    return 0;
}
