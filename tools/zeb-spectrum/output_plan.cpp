/*
 * Finds clashes among planned paths before anything is written. collisionBetweenInputs takes the
 * entries in pairs and asks sameFile about their paths; that uses the file system's identity where
 * both files exist, and otherwise the names built by entryOf. The answer therefore depends on the
 * current directory and on what is on disk at that moment. An entry is not compared with itself.
 */
#include "output_plan.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "safe_output.h"

namespace {

// The directory entry a path names, its directory resolved (symbolic links,
// "." and ".."); the path as given where the directory does not exist.
std::string entryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    // Only the directory is resolved, since the file itself may not exist yet: "a.png" run from
    // /data becomes "/data/a.png".
    if (realpath(directory.c_str(), resolved) == nullptr) return path;
    const std::string base = resolved;
    return (base == "/" ? base : base + "/") + name;
}

std::string displayed(const std::string& input) { return input == "-" ? "standard input" : input; }

}  // namespace

std::string placeholderStem(const std::string& input) {
    const size_t slash = input.find_last_of('/');
    return withoutExtension(slash == std::string::npos ? input : input.substr(slash + 1));
}

bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat first {}, second {};
    // stat follows symbolic links, and an inode number is unique only within its device, so both
    // numbers must match.
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return entryOf(a) == entryOf(b);
}

std::string collisionBetweenInputs(const std::vector<InputOutputs>& plan) {
    // Each pair is visited once, so both directions are checked here: the later entry's outputs
    // against the earlier input, then the earlier outputs against the later input.
    for (size_t i = 0; i < plan.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            for (const std::string& path : plan[i].paths) {
                for (const std::string& earlier : plan[j].paths)
                    if (sameFile(path, earlier))
                        return path + ": written for both " + displayed(plan[j].input) + " and " +
                               displayed(plan[i].input) + "; nothing written (give each its own "
                               "output: rename one, or run them one at a time)";
                const std::string& other = plan[j].input;
                // An empty input or "-" names no file, so no output can clash with it.
                if (!other.empty() && other != "-" && sameFile(path, other))
                    return path + ": an output of " + displayed(plan[i].input) + " is the input " + other +
                           "; nothing written";
            }
            for (const std::string& earlier : plan[j].paths) {
                const std::string& later = plan[i].input;
                if (!later.empty() && later != "-" && sameFile(earlier, later))
                    return earlier + ": an output of " + displayed(plan[j].input) + " is the input " + later +
                           "; nothing written";
            }
        }
    return {};
}
