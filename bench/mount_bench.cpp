// yrtmount beside the references, one run each, the project file in the page
// cache: for the 100,000-entry project, the time until the mount answers,
// `find DIR | wc -l`, `grep -rn PATTERN DIR`, `cat` of every file and the
// memory of the mount process, beside fuse-zip over a zip and archivemount
// over a tar of the same extracted tree (both stored, uncompressed), and
// the extracted tree on disk. Then the 1,000,000-entry project's mount
// beside `yrtcat FILE` listing it; `cat` of a 64 MB entry beside the
// decoder alone; and 16 entries read by 16 cats at once beside one after
// the other.
#include "bench_support.h"
#include "entry_text.h"
#include "process_run.h"
#include "project_generator.h"
#include "project_index.h"
#include "xml_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using yrt::bench::ProcessCommand;
using yrt::bench::runProcess;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool isMountRoot(const std::string& folder) {
    struct statx status {};
    return ::statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS, &status) == 0 &&
           (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The seconds a shell command takes; negative past kMostSeconds, where it
// is stopped (a reference that slow is told as such, not waited for).
constexpr int kMostSeconds = 60;

double shell(const std::string& command) {
    const yrt::bench::ProcessRun run = runProcess(
        {{"timeout", std::to_string(kMostSeconds), "sh", "-c", command}, "", "C", "/dev/null"});
    return run.status == 124 ? -1 : run.wall;
}

// Mounts with the command (which goes into the background once mounted) and
// returns the seconds until the folder answers as a mount; negative when
// it never does.
double mountSeconds(const std::vector<std::string>& argv, const std::string& folder) {
    fs::create_directories(folder);
    const Clock::time_point start = Clock::now();
    const yrt::bench::ProcessRun run = runProcess({argv, "", "", "/dev/null"});
    for (int tries = 0; tries < 20'000 && !isMountRoot(folder); ++tries) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return run.status == 0 && isMountRoot(folder) ? since(start) : -1;
}

void unmount(const std::string& folder) {
    runProcess({{"fusermount3", "-u", folder}, "", "", "/dev/null"});
}

// The resident memory of the process serving the mount, in MiB: found by
// the folder among its arguments.
double mountMemoryMiB(const std::string& folder) {
    for (const auto& item : fs::directory_iterator("/proc")) {
        std::ifstream cmdline(item.path() / "cmdline", std::ios::binary);
        std::string arguments((std::istreambuf_iterator<char>(cmdline)), {});
        if (arguments.find(folder + '\0') == std::string::npos || arguments.find("sh\0") == 0) {
            continue;
        }
        std::ifstream status(item.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::strtod(line.c_str() + 6, nullptr) / 1024;
            }
        }
    }
    return -1;
}

struct Figures {
    double ready = 0;
    double find = 0;
    double grep = 0;
    double catAll = 0;
    double memory = 0;
};

Figures measure(const std::string& folder, double ready, bool mounted) {
    Figures figures;
    figures.ready = ready;
    figures.find = shell("find '" + folder + "' | wc -l");
    figures.grep = shell("grep -rn 'return' '" + folder + "'");
    figures.catAll = shell("find '" + folder + "' -type f -exec cat {} + > /dev/null");
    figures.memory = mounted ? mountMemoryMiB(folder) : 0;
    return figures;
}

// A figure, or how long was waited for one that did not come.
std::string figure(double seconds) {
    char text[32];
    if (seconds < 0) {
        std::snprintf(text, sizeof text, ">%d", kMostSeconds);
    } else {
        std::snprintf(text, sizeof text, "%.3f", seconds);
    }
    return text;
}

void print(const char* what, const Figures& f) {
    std::printf("%-28s %9s %9s %9s %9s %9.1f\n", what, figure(f.ready).c_str(),
                figure(f.find).c_str(), figure(f.grep).c_str(), figure(f.catAll).c_str(), f.memory);
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string yrtmount = YRT_YRTMOUNT_PATH;
    const std::string yrtcat = YRT_YRTCAT_PATH;
    const std::string data = yrt::bench::dataFolder();
    const std::string work = data + "/mount-bench";
    fs::remove_all(work);
    fs::create_directories(work);

    yrt::bench::GeneratorOptions hundred; // 100,000 entries, about 206 MB
    const std::string project = yrt::bench::cachedProjectFile(data, hundred);
    yrt::bench::streamFile(project);
    const std::string tree = work + "/tree";
    runProcess({{yrtcat, "-x", project, "-d", tree}, "", "", "/dev/null"});
    const std::string zip = work + "/tree.zip";
    const std::string tar = work + "/tree.tar";
    // Members named Globals/... and Files/..., without a leading "./".
    shell("cd '" + tree + "' && zip -q -0 -r '" + zip + "' Globals Files && tar -cf '" + tar +
          "' Globals Files");
    yrt::bench::streamFile(zip);
    yrt::bench::streamFile(tar);

    std::printf("\n100,000 entries (%.0f MB project), seconds; memory in MiB\n",
                static_cast<double>(yrt::bench::fileSize(project)) / 1e6);
    std::printf("%-28s %9s %9s %9s %9s %9s\n", "", "ready", "find|wc", "grep -rn", "cat all",
                "memory");
    const std::string mnt = work + "/mnt";
    print("yrtmount", measure(mnt, mountSeconds({yrtmount, project, mnt}, mnt), true));
    unmount(mnt);
    // One thread answers a single reader's requests with no hand-over
    // between threads.
    print("yrtmount -s", measure(mnt, mountSeconds({yrtmount, "-s", project, mnt}, mnt), true));
    unmount(mnt);
    if (std::system("command -v fuse-zip >/dev/null") == 0) {
        print("fuse-zip (stored zip)",
              measure(mnt, mountSeconds({"fuse-zip", "-r", zip, mnt}, mnt), true));
        unmount(mnt);
    }
    if (std::system("command -v archivemount >/dev/null") == 0) {
        print("archivemount (tar)",
              measure(mnt, mountSeconds({"archivemount", "-o", "ro", tar, mnt}, mnt), true));
        unmount(mnt);
    }
    shell("cat $(find '" + tree + "' -type f) >/dev/null 2>&1 || true");
    print("extracted tree on disk", measure(tree, 0, false));

    // The million entries: until the mount answers, beside yrtcat's listing.
    yrt::bench::GeneratorOptions million;
    million.entries = 1'000'000;
    million.approximateBytes = std::size_t{150} << 20;
    const std::string big = yrt::bench::cachedProjectFile(data, million);
    yrt::bench::streamFile(big);
    const double listing = runProcess({{yrtcat, big}, "", "", "/dev/null"}).wall;
    const double ready = mountSeconds({yrtmount, big, mnt}, mnt);
    const double memory = mountMemoryMiB(mnt);
    unmount(mnt);
    std::printf("\n1,000,000 entries: yrtmount ready %.3f s (%.0f MiB), yrtcat listing %.3f s\n",
                ready, memory, listing);

    // One 64 MB entry: cat through the mount, beside decoding it in memory.
    const std::string single = work + "/single.yrt";
    {
        std::ofstream out(single, std::ios::binary);
        yrt::bench::writeSingleEntryProject(out, std::size_t{64} << 20, 3);
    }
    yrt::bench::streamFile(single);
    const auto document = std::make_shared<yrt::XmlDocument>();
    if (!yrt::loadProjectFile(*document, single)) {
        std::fprintf(stderr, "cannot load %s\n", single.c_str());
        return 1;
    }
    const yrt::ProjectIndex entries(document);
    Clock::time_point start = Clock::now();
    const std::size_t bytes = yrt::sourceContent(entries.source(0)).value_or("").size();
    const double decoder = since(start);
    mountSeconds({yrtmount, single, mnt}, mnt);
    // The entry's name holds folders: it is the one file in the mount.
    const std::string catEntry = "find " + mnt + " -type f -exec cat {} + > /dev/null";
    // The end first, while nothing of the entry is decoded or cached.
    const double tail = shell("find " + mnt + " -type f -exec tail -c 100 {} + > /dev/null");
    unmount(mnt);
    mountSeconds({yrtmount, single, mnt}, mnt);
    const double cat = shell(catEntry);
    const double again = shell(catEntry);
    unmount(mnt);
    std::printf("\n64 MB entry (%.1f MB): cat through yrtmount %.3f s (%.0f MB/s), again from "
                "the page cache %.3f s; the decoder alone %.3f s (%.0f MB/s); tail -c 100 of "
                "the mounted entry %.3f s\n",
                static_cast<double>(bytes) / 1e6, cat, static_cast<double>(bytes) / 1e6 / cat,
                again, decoder, static_cast<double>(bytes) / 1e6 / decoder, tail);

    // Sixteen entries of 16 MB: sixteen cats at once beside one after the other.
    const std::string sixteen = work + "/sixteen.yrt";
    {
        std::ostringstream xml;
        xml << "<project><files>";
        for (int i = 0; i < 16; ++i) {
            std::ostringstream one;
            yrt::bench::writeSingleEntryProject(one, std::size_t{16} << 20,
                                                static_cast<std::uint64_t>(i + 10));
            const std::string text = one.str();
            const std::size_t from = text.find("<source>");
            const std::size_t to = text.find("</source>");
            xml << "<file><name>e" << i << "</name>" << text.substr(from, to + 9 - from)
                << "</file>";
        }
        xml << "</files></project>";
        std::ofstream(sixteen, std::ios::binary) << xml.str();
    }
    yrt::bench::streamFile(sixteen);
    // Their sizes told first (a scan of each payload), so that the figures
    // are those of the reading.
    const std::string sizes = "stat " + mnt + "/Files/* > /dev/null";
    mountSeconds({yrtmount, sixteen, mnt}, mnt);
    shell(sizes);
    const double serial = shell("for f in " + mnt + "/Files/*; do cat $f > /dev/null; done");
    unmount(mnt);
    mountSeconds({yrtmount, sixteen, mnt}, mnt);
    shell(sizes);
    const double parallel =
        shell("for f in " + mnt + "/Files/*; do cat $f > /dev/null & done; wait");
    unmount(mnt);
    std::printf("\n16 entries of 16 MB: 16 cats at once %.3f s, one after the other %.3f s "
                "(%.1fx)\n",
                parallel, serial, serial / parallel);
    fs::remove_all(work);
    return 0;
}
