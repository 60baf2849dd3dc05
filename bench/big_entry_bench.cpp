// The 1 GiB entry in the window: focus to the first screen beside the decode
// alone, the memory the view holds per character, Ctrl+A Ctrl+C, a paste of
// the whole text; QPlainTextEdit beside, in a child process cut off after a
// minute. One 1 GiB run at a time: each step in a process of its own.
//
//   big_entry_bench            all steps, each in a child
//   big_entry_bench --step S   one step (focus, copy, paste, reference)

#include "bench_support.h"
#include "code_page.h"
#include "entry_text.h"
#include "frm_yrt_browser.h"
#include "project_generator.h"
#include "project_index.h"
#include "source_view.h"
#include "structure_model.h"
#include "structure_tree.h"
#include "yrt_application.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QWindow>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kEntryBytes = std::size_t{1} << 30;
constexpr double kGoalSeconds = 0.3;
constexpr int kReferenceCapSeconds = 60;

double timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024;
        }
    }
    return 0;
}

std::size_t resident() {
    return statusBytes("VmRSS");
}

double gigabytes(std::size_t bytes) {
    return static_cast<double>(bytes) / 1e9;
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void showAndWait(QWidget& window) {
    window.show();
    window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000 &&
           !(window.windowHandle() != nullptr && window.windowHandle()->isExposed())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settle();
}

void sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &release);
}

// Ordinary lines of windows-1252 text: words of a few letters, now and then
// an accented one, lines of 20 to 100 characters ending in CR LF.
std::string makeChunk(std::mt19937_64& random, std::size_t bytes) {
    static const char* const kWords[] = {"the",          "source", "view",    "shows",   "a",
                                         "line",         "of",     "text",    "caf\xE9", "na\xEFve",
                                         "entry",        "and",    "project", "file",    "\xE0",
                                         "r\xE9sum\xE9", "with",   "many",    "words",   "end"};
    std::string text;
    text.reserve(bytes + 128);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<std::size_t> lineLength(20, 100);
    while (text.size() < bytes) {
        const std::size_t length = lineLength(random);
        const std::size_t start = text.size();
        while (text.size() - start < length) {
            text += kWords[word(random)];
            text += ' ';
        }
        text.back() = '\r';
        text += '\n';
    }
    text.resize(bytes);
    return text;
}

// A project of two entries: the 1 GiB text as windows-1252 bytes and a small
// one to focus in between. Written once, in pieces, so that no copy of the
// whole is ever held.
std::string bigProject() {
    const std::string folder = yrt::bench::dataFolder();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/big-entry-1GiB-windows-1252.yrt";
    if (std::filesystem::exists(path)) {
        return path;
    }
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<project>\r\n  <files>\r\n";
        out << "    <file>\r\n      <name>big/text-1GiB.txt</name>\r\n      <source>";
        std::mt19937_64 random(25);
        // Whole lines of Base64 (57 bytes a line) in each piece.
        constexpr std::size_t kPiece = std::size_t{57} << 14;
        for (std::size_t done = 0; done < kEntryBytes; done += kPiece) {
            out << yrt::bench::base64Lines(makeChunk(random, std::min(kPiece, kEntryBytes - done)));
        }
        out << "</source>\r\n    </file>\r\n";
        out << "    <file>\r\n      <name>small/other.txt</name>\r\n      <source>"
            << yrt::bench::base64Lines("A small entry.\r\nTwo lines.\r\n")
            << "</source>\r\n    </file>\r\n";
        out << "  </files>\r\n</project>\r\n";
    }
    std::filesystem::rename(partial, path);
    return path;
}

struct Window {
    TfrmYRTBrowser window;
    QModelIndex big;
    QModelIndex small;

    explicit Window(const std::string& project) {
        showAndWait(window);
        window.ReloadFile(QString::fromStdString(project));
        settle();
        const QAbstractItemModel& model = *window.vtStructure->model();
        big = model.index(0, 0, window.FNodeFiles);
        small = model.index(1, 0, window.FNodeFiles);
    }
    void focus(const QModelIndex& row) {
        window.vtStructure->setCurrentIndex(row);
        window.outSource->viewport()->repaint();
    }
};

// Focus to the first screen, the first time and again; the decode alone into
// a plain buffer; what the view holds per character.
int runFocus(const std::string& project) {
    Window w(project);
    const std::size_t before = resident();
    const double first = timed([&] { w.focus(w.big); });
    settle();
    const std::size_t after = resident();
    const std::size_t units = w.window.outSource->document().textLength();
    w.focus(w.small);
    settle();
    const double again = timed([&] { w.focus(w.big); });
    settle();

    const yrt::XmlElement* source =
        w.window.FXMLFiles->source(static_cast<std::size_t>(yrt::StructureModel::payload(w.big)));
    // The focus in its steps, the view's buffer reused as on a focus again.
    w.focus(w.small);
    settle();
    yrt::SourceView& view = *w.window.outSource;
    std::optional<std::size_t> length;
    const double decodeIntoView = timed([&] {
        length =
            yrt::writeDisplayBytes(source, [&](std::size_t n) { return view.prepareBytes(n); });
    });
    const yrt::ByteTable table = [] {
        const yrt::CodePage page(1252);
        yrt::ByteTable t{};
        for (std::size_t b = 0; b < t.size(); ++b) {
            t[b] = page.unitOfByte(static_cast<unsigned char>(b));
        }
        return t;
    }();
    const double handOver = timed([&] { view.showPreparedBytes(length.value_or(0), table); });
    // The line ends alone, of the text just shown, on one thread and shared.
    const yrt::DisplayedText shown = view.displayText();
    const auto* const shownBytes = static_cast<const unsigned char*>(shown.data());
    const double endsOne = timed([&] {
        yrt::LineEndIndex ends;
        (void)yrt::scanLineEnds(shownBytes, shown.size(), 0, false, ends);
    });
    const double endsShared = timed([&] {
        yrt::LineEndIndex ends;
        (void)yrt::scanLineEndsShared(shownBytes, shown.size(), ends,
                                      std::thread::hardware_concurrency());
    });
    const double paint = timed([&] { view.viewport()->repaint(); });
    settle();
    std::unique_ptr<char16_t[]> utf16;
    const double decodeUtf16 = timed([&] {
        (void)yrt::writeDisplayText(source, yrt::CodePage(1252), [&](std::size_t n) {
            utf16 = std::make_unique_for_overwrite<char16_t[]>(n);
            return utf16.get();
        });
    });
    utf16.reset();
    std::unique_ptr<char[]> bytes;
    const double decodeBytes = timed([&] {
        (void)yrt::writeDisplayBytes(source, [&](std::size_t n) {
            bytes = std::make_unique_for_overwrite<char[]>(n);
            return bytes.get();
        });
    });
    bytes.reset();
    // The same on one thread: the decoding kernel's own speed.
    const double decodeOne = timed([&] {
        (void)yrt::writeDisplayBytes(source,
                                     [&](std::size_t n) {
                                         bytes = std::make_unique_for_overwrite<char[]>(n);
                                         return bytes.get();
                                     },
                                     {std::numeric_limits<std::size_t>::max(), 0});
    });
    bytes.reset();

    std::printf("focus (%zu characters, code page 1252), to the first screen painted:\n", units);
    std::printf("  %-34s %8.3f s   goal <= %.1f s  %s\n", "first focus in the process", first,
                kGoalSeconds, first <= kGoalSeconds ? "ok" : "OVER");
    std::printf("  %-34s %8.3f s   goal <= %.1f s  %s\n", "again (other entry between)", again,
                kGoalSeconds, again <= kGoalSeconds ? "ok" : "OVER");
    std::printf("  %-34s %8.3f s (fresh buffer), %.3f s on one thread\n", "decode alone, to bytes",
                decodeBytes, decodeOne);
    std::printf("  %-34s %8.3f s, line ends and hand-over %.3f s, first paint %.3f s\n",
                "again in steps: decode into view", decodeIntoView, handOver, paint);
    std::printf("  %-34s %8.3f s on one thread, %.3f s shared\n", "line ends alone", endsOne,
                endsShared);
    std::printf("  %-34s %8.3f s (fresh buffer)\n", "decode alone, to UTF-16", decodeUtf16);
    std::printf("memory: %.2f GB resident before the focus, %.2f GB after: %.2f B a character "
                "(goal <= 1.2)\n",
                gigabytes(before), gigabytes(after),
                static_cast<double>(after - std::min(after, before)) /
                    static_cast<double>(std::max<std::size_t>(units, 1)));
    std::fflush(stdout);
    return 0;
}

// Ctrl+A and Ctrl+C on the focused entry, then what another program reads:
// the clipboard's bytes in UTF-8, as the X11 selection asks for them; the
// memory that transfer took is given back once it is read.
int runCopy(const std::string& project) {
    Window w(project);
    w.focus(w.big);
    settle();
    yrt::SourceView& view = *w.window.outSource;
    view.setFocus();
    const std::size_t before = resident();
    const double selectAll = timed([&] {
        sendKey(&view, Qt::Key_A, Qt::ControlModifier);
        view.viewport()->repaint();
    });
    const double copy = timed([&] { sendKey(&view, Qt::Key_C, Qt::ControlModifier); });
    const std::size_t afterCopy = resident();
    std::size_t read = 0;
    std::size_t during = 0;
    const double transfer = timed([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QByteArray bytes =
            data != nullptr ? data->data(QStringLiteral("text/plain;charset=utf-8")) : QByteArray();
        read = static_cast<std::size_t>(bytes.size());
        during = resident();
    });
    malloc_trim(0);
    const std::size_t afterTransfer = resident();
    std::printf("copy (%zu characters selected):\n", view.selectionEnd() - view.selectionStart());
    std::printf("  %-34s %8.3f s\n", "Ctrl+A to the repaint", selectAll);
    std::printf("  %-34s %8.3f s, resident %+.3f GB   goal: nothing made\n", "Ctrl+C", copy,
                (static_cast<double>(afterCopy) - static_cast<double>(before)) / 1e9);
    std::printf("  %-34s %8.3f s for %.2f GB of UTF-8; resident %+.2f GB while held, %+.3f GB "
                "after\n",
                "another program reads it", transfer, gigabytes(read),
                (static_cast<double>(during) - static_cast<double>(before)) / 1e9,
                (static_cast<double>(afterTransfer) - static_cast<double>(before)) / 1e9);
    std::fflush(stdout);
    return 0;
}

// Another program's 1 GiB text on the clipboard, pasted into the small
// entry: the paste beside receiving the text alone.
int runPaste(const std::string& project) {
    Window w(project);
    w.focus(w.big);
    settle();
    yrt::SourceView& view = *w.window.outSource;
    // The entry's text as another program would offer it.
    QString offered = view.toPlainText();
    w.focus(w.small);
    settle();
    QGuiApplication::clipboard()->setText(offered);
    offered = QString();
    malloc_trim(0);
    QString received = QGuiApplication::clipboard()->text();
    const std::size_t units = static_cast<std::size_t>(received.size());
    // Receiving from another program writes the text once into fresh
    // memory (here the clipboard is ours and shares it): that copy is the
    // floor a paste is held to.
    const double receive = timed([&] {
        const QString fresh(received.constData(), received.size());
        (void)fresh;
    });
    received = QString();
    malloc_trim(0);
    view.setFocus();
    sendKey(&view, Qt::Key_End, Qt::ControlModifier);
    const std::size_t before = resident();
    const double paste = timed([&] {
        sendKey(&view, Qt::Key_V, Qt::ControlModifier);
        view.viewport()->repaint();
    });
    const std::size_t after = resident();
    const double undo = timed([&] {
        sendKey(&view, Qt::Key_Z, Qt::ControlModifier);
        view.viewport()->repaint();
    });
    std::printf("paste of %zu units from another program's clipboard:\n", units);
    std::printf("  %-34s %8.3f s\n", "a fresh copy of it (receiving)", receive);
    std::printf("  %-34s %8.3f s, resident %+.2f GB (the text: %.2f GB)\n", "Ctrl+V to the repaint",
                paste, (static_cast<double>(after) - static_cast<double>(before)) / 1e9,
                gigabytes(units * 2));
    std::printf("  %-34s %8.3f s\n", "its undo", undo);
    std::fflush(stdout);
    return 0;
}

// QPlainTextEdit given the same text, as far as it gets within the cap:
// setPlainText to the first paint, then Ctrl+A, Ctrl+C.
int runReference(const std::string& project) {
    // Kept from taking the machine's memory from everything else.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t{14} << 30;
    setrlimit(RLIMIT_AS, &limit);
    std::u16string units;
    {
        Window w(project);
        const yrt::XmlElement* source = w.window.FXMLFiles->source(
            static_cast<std::size_t>(yrt::StructureModel::payload(w.big)));
        units = yrt::displayText(source, yrt::CodePage(1252));
    }
    QPlainTextEdit edit;
    edit.resize(1200, 760);
    showAndWait(edit);
    const std::size_t before = resident();
    const QString text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    units = {};
    std::printf("QPlainTextEdit, %lld characters:\n", static_cast<long long>(text.size()));
    std::fflush(stdout);
    const double set = timed([&] {
        edit.setPlainText(text);
        edit.viewport()->repaint();
    });
    std::printf("  %-34s %8.3f s, resident %+.2f GB beyond the string\n",
                "setPlainText to the first paint", set,
                (static_cast<double>(resident()) - static_cast<double>(before)) / 1e9 -
                    gigabytes(static_cast<std::size_t>(text.size()) * 2));
    std::fflush(stdout);
    const double copy = timed([&] {
        sendKey(&edit, Qt::Key_A, Qt::ControlModifier);
        sendKey(&edit, Qt::Key_C, Qt::ControlModifier);
    });
    std::printf("  %-34s %8.3f s\n", "Ctrl+A, Ctrl+C", copy);
    std::fflush(stdout);
    return 0;
}

// Runs this program with args in a child, cut off after capSeconds.
bool runStep(const QStringList& args, int capSeconds) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(capSeconds * 1000)) {
        child.kill();
        child.waitForFinished();
        std::printf("  (cut off after %d s)\n", capSeconds);
        std::fflush(stdout);
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv(yrt::CodePage::kVariable, "1252");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::string project = bigProject();
    yrt::YrtApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--step") == 0) {
        const std::string step = argv[2];
        if (step == "focus") {
            return runFocus(project);
        }
        if (step == "copy") {
            return runCopy(project);
        }
        if (step == "paste") {
            return runPaste(project);
        }
        if (step == "reference") {
            return runReference(project);
        }
        std::fprintf(stderr, "no step %s\n", step.c_str());
        return 2;
    }
    std::printf("big entry: %s (%.2f GB), platform %s\n", project.c_str(),
                gigabytes(yrt::bench::fileSize(project)),
                qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    runStep({QStringLiteral("--step"), QStringLiteral("focus")}, 600);
    runStep({QStringLiteral("--step"), QStringLiteral("copy")}, 600);
    runStep({QStringLiteral("--step"), QStringLiteral("paste")}, 600);
    runStep({QStringLiteral("--step"), QStringLiteral("reference")}, kReferenceCapSeconds);
    return 0;
}
