#include "yrtmount.h"

#include "fuse_operations.h"

#include <fuse_lowlevel.h>
#include "messages.h"
#include "mount_options.h"
#include "mount_point.h"
#include "project_index.h"
#include "terminal_text.h"
#include "xml_reader.h"
#include "yrt_version.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace yrt {

namespace {

// FUSE reads "," as the end of an option's value, "\" as an escape.
std::string escapedOptionValue(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        if (c == ',' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string absolutePath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real != nullptr ? std::string(real.get()) : path;
}

int serve(const MountOptions& options, std::ostream& err) {
    const std::string file = absolutePath(options.file);
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        status = {};
    }
    const auto document = std::make_shared<XmlDocument>();
    const LoadResult loaded = loadProjectFile(*document, file);
    if (!loaded) {
        err << loadFailureLines(options.file, loaded.error());
        return kYrtmountFailed;
    }
    const ProjectIndex entries(document, ProjectIndex::Sources::AllAtOnce);
    const MountTree tree(entries, "yrtmount", err);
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
    arguments.insert(arguments.end(),
                     {"-o", "ro,default_permissions,subtype=yrt,fsname=" + escapedOptionValue(file),
                      options.folder});
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const fuse_operations& operations = mountOperations();
    const int served = fuse_main_real(static_cast<int>(arguments.size()), argv.data(),
                                      &operations, sizeof operations, &project);
    return served == 0 ? kYrtmountSuccess : kYrtmountFailed;
}

} // namespace

int yrtmountMain(int argc, char** argv) {
    const std::optional<MountOptions> options = readMountOptions(argc, argv, std::cerr);
    if (!options) {
        return kYrtmountUsage;
    }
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
        std::cerr << "yrtmount: Out of memory.\n";
        return kYrtmountFailed;
    } catch (const std::exception& error) {
        std::cerr << "yrtmount: " << escapeForTerminal(error.what()) << '\n';
        return kYrtmountFailed;
    }
}

} // namespace yrt
