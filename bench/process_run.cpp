/*
 * Starts a child program with a chosen stdout, folder and locale, waits for it to end and hands
 * back its times and exit status. runProcess prepares the file actions, the arguments and the
 * environment first and starts the clock last, so that the preparation is not counted. The pointer
 * arrays borrow strings held by the caller's command and by local vectors, which have to live
 * until the spawn returns.
 */
#include "process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace yrt::bench {

namespace {

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The file actions, destroyed however the run ends.
class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

} // namespace

ProcessRun runProcess(const ProcessCommand& command) {
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, command.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the child in the order they were added, so a relative output path is
    // opened from our folder, before the child changes to its own.
    if (!command.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(actions.get(), command.folder.c_str());
    }
    std::vector<char*> argv;
    for (const std::string& part : command.argv) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // With a locale given, an inherited LC_ALL is left out, so that the one added below stands
        // alone.
        if (command.locale.empty() || std::string(*variable).rfind("LC_ALL=", 0) != 0) {
            variables.emplace_back(*variable);
        }
    }
    if (!command.locale.empty()) {
        variables.push_back("LC_ALL=" + command.locale);
    }
    // Taken once variables is complete: a later push_back could move the strings and leave these
    // pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), envp.data()) != 0) {
        throw std::runtime_error("cannot run " + command.argv[0]);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    ProcessRun run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace yrt::bench
