// quillark-cli: the server list on standard output, without a window.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/headless_front_end.h"
#include "cli/headless_options.h"
#include "platform/sys/allocator_policy.h"
#include "platform/sys/standard_streams.h"
#include "text/printable_text.h"
#include "version.h"

int main(int argc, char** argv) {
    quillark::KeepFreedMemoryForReuse();
    quillark::StandardStreams::UseUtf8();
    const std::vector<std::string> args = quillark::StandardStreams::Arguments(argc, argv);
    const quillark::Result<quillark::HeadlessOptions> parsed =
        quillark::HeadlessOptions::Parse(args);
    // A parse failure exits with the usage status before any endpoint is resolved or RunHeadless
    // is reached.
    if (!parsed.Ok()) {
        // The message may quote what the user typed: printed made safe.
        std::fprintf(stderr, "quillark-cli: %s (see quillark-cli --help)\n",
                     quillark::PrintableText::Of(parsed.Reason()).c_str());
        return quillark::ToInt(quillark::ExitStatus::kUsage);
    }
    const quillark::HeadlessOptions& options = parsed.Value();
    // Help is checked before version, so with both only the help text prints. Endpoints are
    // resolved here only so that the help can end with those in use and where each came from.
    if (options.help) {
        const quillark::ResolvedEndpoints endpoints = quillark::ResolvedEndpoints::Resolve(
            quillark::EndpointInputs::FromProcess(options.endpoints));
        std::fputs(quillark::HeadlessOptions::HelpText(endpoints).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quillark-cli %s\n", quillark::kVersion);
        return 0;
    }
    // Only when neither help nor version was asked for does the program run, and its exit status
    // is the process's.
    return quillark::RunHeadless(options, "quillark-cli");
}
