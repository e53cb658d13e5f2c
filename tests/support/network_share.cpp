/*
 * Drives the share script through bash: Begin starts a share and reads its mount state from the
 * exit status and output, and the destructor stops what Begin recorded. A non-empty mount_ is what
 * marks a share as needing a stop.
 */
#include "network_share.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

#include "child_process.h"

namespace testing_support {

namespace {

ChildResult RunScript(std::vector<std::string> arguments) {
    ChildOptions options;
    options.WorkingDirectory = std::filesystem::temp_directory_path();
    options.Path = "/usr/sbin:/usr/bin:/sbin:/bin";
    // The script path goes first because bash takes its first argument as the script to run and
    // passes on the rest.
    arguments.insert(arguments.begin(), PLYCONV_SHARE_SCRIPT);
    options.Arguments = std::move(arguments);
    return RunChild("/bin/bash", options);
}

}  // namespace

NetworkShare::~NetworkShare() {
    if (!mount_.empty()) (void)RunScript({"stop", mount_.string()});
}

NetworkShare::Start NetworkShare::Begin(const std::string& kind, const std::filesystem::path& mount,
                                        const std::filesystem::path& exported) {
    std::vector<std::string> arguments{"start", kind, mount.string()};
    if (!exported.empty()) arguments.insert(arguments.end(), {"--export", exported.string()});
    const ChildResult r = RunScript(arguments);
    why_ = r.Errors;
    // Returning before mount_ is set leaves the destructor nothing to stop.
    if (r.Status == 77) return Start::Missing;
    mount_ = mount;  // stopped whatever the start got to
    if (r.Status != 0) {
        why_ = "share.sh start " + kind + " ended " + std::to_string(r.Status) + ": " + r.Errors;
        return Start::Failed;
    }
    directory_ = mount;
    std::istringstream lines(r.Output);
    for (std::string line; std::getline(lines, line);) {
        // A line "share /tmp/m/data" makes the directory /tmp/m/data, the six characters of "share
        // " cut off; without such a line it stays the mount point.
        if (line.rfind("share ", 0) == 0) directory_ = line.substr(6);
    }
    return Start::Mounted;
}

bool SkipIsFailure() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace testing_support
