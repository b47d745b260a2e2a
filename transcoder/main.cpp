// The encoder program: describes a media file (or each file named on its standard input), or
// converts one for a portable device.
#include "Console.h"
#include "Description.h"
#include "DescriptionService.h"
#include "InputMedia.h"
#include "Options.h"
#include "StopSignals.h"
#include "Transcoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <unistd.h>
#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace quenlix;

    // When the converter ends, however it ends, so does its conversion (read the parent first:
    // a parent that ended before is found by the id having changed).
    const int parent = static_cast<int>(::getppid());
    stopWithParent(parent);

    // Before anything is opened: a closed standard descriptor would be taken by the first file
    // opened, and messages written to it would land in that file.
    fillStandardDescriptors();
    // Before any thread starts, so that every thread has the stop signals blocked.
    watchStopSignals();
    // A reader that went away must not end a conversion half-way.
    std::signal(SIGPIPE, SIG_IGN);
    // The libraries' own messages could carry file names and tags; only our lines are printed.
    av_log_set_level(AV_LOG_QUIET);

    std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.ok) {
        printLine(parsed.error);
        return 1;
    }
    if (parsed.options.describeStdin)
        return serveDescriptions(STDIN_FILENO, STDOUT_FILENO, parsed.options.measure);
    if (parsed.options.describeOnly) {
        InputMedia media;
        if (const std::string error = media.open(parsed.options.input); !error.empty()) {
            writeToStderr(refusalLine(error));
            return 1;
        }
        writeToStderr(describeMedia(media));
        return 0;
    }
    const int status = runConversion(parsed.options);
    if (const int sig = stopSignal()) endBySignal(sig);
    return status;
}
