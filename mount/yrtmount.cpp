/*
 * Turns the command line into a served mount and its end into an exit status. Help and version are
 * answered first, without a project file. Otherwise serve loads the file, lays out the tree,
 * checks the folder and builds the state the FUSE operations work on, and runFuse takes that state
 * through parsing, mounting, the request loop and unmounting. That state lives on serve's stack,
 * so it lasts as long as the loop. Exceptions from loading or serving end in yrtmountMain as a
 * message and a failure status.
 */
#include "yrtmount.h"

#include "fuse_operations.h"

#include "messages.h"
#include "mount_options.h"
#include "mount_point.h"
#include "project_index.h"
#include "terminal_text.h"
#include "xml_reader.h"
#include "yrt_version.h"
#include <fuse_lowlevel.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace yrt {

namespace {

// FUSE reads "," as the end of an option's value, "\" as an escape.
std::string escapedOptionValue(std::string_view value) {
    // The path a,b\c becomes a\,b\\c; unescaped, its comma would end fsname and start another
    // option.
    std::string escaped;
    for (const char c : value) {
        if (c == ',' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// Where realpath fails, as for a missing file, the path comes back as given, and loading it then
// reports the failure.
std::string absolutePath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real != nullptr ? std::string(real.get()) : path;
}

int runFuse(std::vector<std::string>& arguments, MountedProject& project, std::ostream& err);

int serve(const MountOptions& options, std::ostream& err) {
    const std::string file = absolutePath(options.file);
    // Taken before the file is read, so that a write during the load counts as a change later. A
    // failed stat ends nothing here: the load decides.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        status = {};
    }
    const auto document = std::make_shared<XmlDocument>();
    const LoadResult loaded = loadProjectFile(*document, file);
    if (!loaded) {
        err << loadFailureLines(options.file, loaded.error(), "yrtmount");
        return kYrtmountFailed;
    }
    // Where each entry's source is, found on a thread of its own while the
    // tree is laid out from the names alone: both walk the lists alike, so
    // an entry is the same number in either. Joined before FUSE forks.
    std::future<ProjectIndex> withSources = std::async(std::launch::async, [document] {
        // The lambda holds its own share of the document, so the thread can read it whatever
        // happens in serve.
        return ProjectIndex(document, ProjectIndex::Sources::AllAtOnce);
    });
    const MountTree tree(ProjectIndex(document, ProjectIndex::Sources::OnRequest), "yrtmount", err);
    // Waits for the thread and rethrows here what it threw. If laying out the tree throws first,
    // the future's destructor still waits for the thread.
    const ProjectIndex entries = withSources.get();
    // DIR after the file: what the file's names are told about comes first,
    // as it would from yrtcat -x.
    if (const std::string why = refuseMountPoint(options.folder); !why.empty()) {
        err << "yrtmount: " << escapeForTerminal(options.folder) << ": " << why << '\n';
        return kYrtmountUsage;
    }
    EntryContent content(entries, options.cacheBytes);
    SnapshotWatch watch(file, status, err);
    MountedProject project{tree, content, watch, ::getuid(), ::getgid(), err};

    std::vector<std::string> arguments = options.fuseArguments;
    // The folder goes last, as the operand that FUSE takes for the mount point.
    arguments.insert(arguments.end(),
                     {"-o", "ro,default_permissions,subtype=yrt,fsname=" + escapedOptionValue(file),
                      options.folder});
    return runFuse(arguments, project, err);
}

// Frees what the argument list holds, not the fuse_args itself, which is a local of runFuse.
struct FuseArgsFree {
    void operator()(fuse_args* args) const { fuse_opt_free_args(args); }
};
struct FuseFree {
    void operator()(fuse* instance) const { fuse_destroy(instance); }
};
struct LoopConfigFree {
    void operator()(fuse_loop_config* config) const { fuse_loop_cfg_destroy(config); }
};

// FUSE's own steps, as fuse_main takes them, but with the loop's threads
// set and a stop by SIGINT, SIGTERM or SIGHUP taken as the clean end it is.
int runFuse(std::vector<std::string>& arguments, MountedProject& project, std::ostream& err) {
    // These pointers lead into the strings of arguments, which must stay unchanged while args is
    // in use. The closing null is not counted: five arguments make six pointers and a count of 5.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(arguments.size()), argv.data());
    const std::unique_ptr<fuse_args, FuseArgsFree> ownedArgs(&args);
    fuse_cmdline_opts command{};
    if (fuse_parse_cmdline(&args, &command) != 0) {
        return kYrtmountUsage;
    }
    // Parsing allocates this string and leaves it to the caller to free.
    const std::unique_ptr<char, decltype(&std::free)> mountPoint(command.mountpoint, &std::free);
    const fuse_operations& operations = mountOperations();
    // Declared after args and the mount point, so it is destroyed before them on every return.
    const std::unique_ptr<fuse, FuseFree> instance(
        fuse_new(&args, &operations, sizeof operations, &project));
    if (instance == nullptr) {
        return kYrtmountUsage; // FUSE said why
    }
    if (fuse_mount(instance.get(), mountPoint.get()) != 0) {
        return kYrtmountFailed;
    }
    fuse_session* session = fuse_get_session(instance.get());
    int status = kYrtmountFailed;
    // Unless in the foreground, the process forks here: the parent exits and the child goes on.
    // Threads do not survive a fork, so none may be needed from before. If either call fails,
    // status stays a failure and the unmount below still runs.
    if (fuse_daemonize(command.foreground) == 0 && fuse_set_signal_handlers(session) == 0) {
        int ended = 0;
        if (command.singlethread != 0) {
            ended = fuse_loop(instance.get());
        } else {
            const std::unique_ptr<fuse_loop_config, LoopConfigFree> loop(fuse_loop_cfg_create());
            fuse_loop_cfg_set_clone_fd(loop.get(), static_cast<unsigned>(command.clone_fd));
            if (command.max_idle_threads != UINT_MAX) { // UINT_MAX: not given
                fuse_loop_cfg_set_idle_threads(loop.get(), command.max_idle_threads);
            }
            fuse_loop_cfg_set_max_threads(loop.get(), command.max_threads);
            ended = fuse_loop_mt(instance.get(), loop.get());
        }
        fuse_remove_signal_handlers(session);
        // The loop gives 0 after an unmount, the signal's number after a signal, and a negative
        // errno on an error. So SIGTERM's 15 is a success, while -5 is a failure told with the
        // text of errno 5.
        status = ended == 0 || ended == SIGINT || ended == SIGTERM || ended == SIGHUP
                     ? kYrtmountSuccess
                     : kYrtmountFailed;
        if (status != kYrtmountSuccess) {
            err << "yrtmount: the mount ended with an error: " << std::strerror(std::abs(ended))
                << '\n';
        }
    }
    // Must come before the instance is destroyed, which happens as this function returns.
    fuse_unmount(instance.get());
    return status;
}

} // namespace

int yrtmountMain(int argc, char** argv) {
    const std::optional<MountOptions> options = readMountOptions(argc, argv, std::cerr);
    if (!options) {
        return kYrtmountUsage;
    }
    // Help wins when version is asked for as well.
    if (options->help) {
        std::cout << kMountUsage << std::flush;
        std::vector<std::string> arguments = {"yrtmount", "--help"};
        std::vector<char*> args{arguments[0].data(), arguments[1].data(), nullptr};
        fuse_args fuseArgs = FUSE_ARGS_INIT(2, args.data());
        fuse_cmdline_help();
        fuse_lib_help(&fuseArgs);
        return kYrtmountSuccess;
    }
    if (options->version) {
        std::cout << "yrtmount " << kVersion << "\nFUSE library " << fuse_pkgversion() << '\n';
        return kYrtmountSuccess;
    }
    try {
        return serve(*options, std::cerr);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base, which would otherwise take it and print what()
        // instead.
        std::cerr << "yrtmount: Out of memory.\n";
        return kYrtmountFailed;
    } catch (const std::exception& error) {
        std::cerr << "yrtmount: " << escapeForTerminal(error.what()) << '\n';
        return kYrtmountFailed;
    }
}

} // namespace yrt
