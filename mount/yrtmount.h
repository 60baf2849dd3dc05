#pragma once

namespace yrt {

// yrtmount's exit statuses.
enum YrtmountStatus : int {
    kYrtmountSuccess = 0,
    kYrtmountFailed = 1, // the file does not load, or the mount fails
    kYrtmountUsage = 2,  // a usage error, or DIR cannot take the mount
};

// Runs yrtmount: reads the options, loads and lays out the project, checks
// DIR and hands the mount to FUSE, which serves it until it is unmounted
// (in the background unless -f or -d is given).
int yrtmountMain(int argc, char** argv);

} // namespace yrt
