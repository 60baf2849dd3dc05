// The text yrtcat --text writes is the text the window shows for the same
// entry, byte for byte, in every code page: both come from one decoder of
// an entry's text, the window by its UTF-16 way out and yrtcat by its UTF-8
// one, and this holds the two equal from the outside, through the focused
// tree row on one side and the command line on the other.
#include "code_page.h"
#include "entry_text.h"
#include "frm_yrt_browser.h"
#include "gui_test_support.h"
#include "source_view.h"
#include "structure_tree.h"
#include "utf8.h"
#include "yrtcat.h"

#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    // Goes into the XML unescaped as the file's name, so it must hold no markup characters.
    const char* label;
    std::string content; // the decoded bytes; Base64 is made of them
    // When false, content is written as the source unchanged. "QUJ" has three characters, one
    // short of a Base64 group of four.
    bool validBase64 = true;
};

std::string base64(const std::string& bytes) {
    const QByteArray encoded = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                   .toBase64(QByteArray::Base64Encoding);
    return encoded.toStdString();
}

// A position in this table is also the row under the files section and the entry number given to
// yrtcat, so the order here ties the three together.
const std::vector<Entry>& entries() {
    // Texts with zero bytes carry their length, as a plain literal would end at the first zero:
    // "before", the zero and "after" make 6 + 1 + 5 = 12.
    static const std::vector<Entry> table = {
        {"ascii", "ABC"},
        {"crlf_lines", "one\r\ntwo\r\n"},
        {"lone_cr_and_lf", "a\rb\nc"},
        {"cut_at_zero", std::string("before\0after", 12)},
        {"e_acute", "caf\xE9"},
        {"no_break_space", "a\xA0z"},
        {"shift_jis", "\x93\xFA\x96\x7B"},
        {"utf8_with_bom", "\xEF\xBB\xBFna\xC3\xAFve"},
        {"utf16_text", std::string("\xFF\xFEh\0i\0", 6)},
        {"cut_lead_byte", "x\x82"},
        {"empty", ""},
        {"not_base64", "QUJ", false},
    };
    return table;
}

bool writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// The window reads its code page once, as it is made: the windows made
// while this stands read codePage, and the setting before comes back after.
class CodePageOfNewWindows {
  public:
    explicit CodePageOfNewWindows(int codePage) : before_(qgetenv("YRT_CODE_PAGE")) {
        qputenv("YRT_CODE_PAGE", QByteArray::number(codePage));
    }
    ~CodePageOfNewWindows() {
        before_.isNull() ? qunsetenv("YRT_CODE_PAGE") : qputenv("YRT_CODE_PAGE", before_);
    }
    CodePageOfNewWindows(const CodePageOfNewWindows&) = delete;
    CodePageOfNewWindows& operator=(const CodePageOfNewWindows&) = delete;

  private:
    QByteArray before_;
};

struct CommandLine {
    int status;
    std::string out;
};

CommandLine yrtcatText(const QString& file, int codePage, std::size_t entry) {
    // The three strings are named locals because argv keeps pointers into them until yrtcatMain
    // returns.
    const std::string path = QFile::encodeName(file).toStdString();
    const std::string page = std::to_string(codePage);
    const std::string index = std::to_string(entry);
    const char* argv[] = {"yrtcat",     "--text",     "--code-page",
                          page.c_str(), path.c_str(), index.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    // The count includes the program name in argv[0]. The call runs in this process, and what it
    // writes to err is dropped.
    const int status = yrt::yrtcatMain(6, argv, out, err);
    return {status, out.str()};
}

} // namespace

class TestTextPaths : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void yrtcatWritesWhatTheWindowShows_data() {
        QTest::addColumn<int>("codePage");
        for (const int page : {1252, 1250, 932, 936, 65001}) {
            QTest::newRow(QByteArray::number(page).constData()) << page;
        }
    }
    void yrtcatWritesWhatTheWindowShows() {
        QFETCH(int, codePage);
        std::string xml = "<project><files>";
        for (const Entry& entry : entries()) {
            xml += std::string("<file><name>") + entry.label + "</name><source>" +
                   (entry.validBase64 ? base64(entry.content) : entry.content) + "</source></file>";
        }
        xml += "<file><name>no source</name></file></files></project>";
        const QString path = dir_.filePath(QStringLiteral("texts.yrt"));
        QVERIFY(writeFile(path, xml));
        CodePageOfNewWindows page(codePage);
        TfrmYRTBrowser window;
        window.ReloadFile(path);
        QCOMPARE(window.StatusBar->currentMessage(), QStringLiteral("Loaded"));
        const QAbstractItemModel& model = *window.vtStructure->model();
        const int rows = model.rowCount(window.FNodeFiles);
        QCOMPARE(rows, static_cast<int>(entries().size()) + 1);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex node = model.index(row, 0, window.FNodeFiles);
            // Focus a section first: an entry whose text equals the one shown
            // would leave the view as it is.
            window.vtStructure->setCurrentIndex(window.FNodeGlobals);
            window.outSource->setDisplayText(QStringLiteral("\x01 stale"));
            window.vtStructure->setCurrentIndex(node);
            const std::u16string shown = window.outSource->displayText().units();
            const CommandLine written = yrtcatText(path, codePage, static_cast<std::size_t>(row));
            const QByteArray label = node.data().toString().toUtf8();
            if (row < static_cast<int>(entries().size()) && !entries()[row].validBase64) {
                QVERIFY2(shown.empty(), label.constData());
                QCOMPARE(written.status, static_cast<int>(yrt::kYrtcatUndecodable));
                continue;
            }
            QCOMPARE(written.status, static_cast<int>(yrt::kYrtcatSuccess));
            const std::string viewed = yrt::utf8::fromUtf16(shown);
            QVERIFY2(written.out == viewed,
                     (label + ": yrtcat wrote \"" + QByteArray::fromStdString(written.out) +
                      "\", the window shows \"" + QByteArray::fromStdString(viewed) + "\"")
                         .constData());
        }
    }

    // In a single-byte page the window keeps an entry's bytes and reads
    // them by the page's table: what it shows, edits and copies is the
    // UTF-16 reading of the same entry, unit for unit, for every byte of
    // every such page, and after edits anywhere in it.
    void singleBytePagesReadAsTheirUnits_data() {
        QTest::addColumn<int>("codePage");
        for (const int page : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
            QTest::newRow(QByteArray::number(page).constData()) << page;
        }
    }
    void singleBytePagesReadAsTheirUnits() {
        QFETCH(int, codePage);
        std::mt19937 random(static_cast<unsigned>(codePage));
        std::string bytes;
        for (int round = 0; round < 40; ++round) {
            for (int byte = 1; byte < 256; ++byte) {
                bytes += static_cast<char>(random() % 3 == 0 ? byte : 1 + random() % 255);
            }
            bytes += round % 3 == 0 ? "\r\n" : round % 3 == 1 ? "\n" : "\r";
        }
        const std::string xml = "<project><files><file><name>bytes</name><source>" + base64(bytes) +
                                "</source></file></files></project>";
        const QString path = dir_.filePath(QStringLiteral("bytes.yrt"));
        QVERIFY(writeFile(path, xml));
        CodePageOfNewWindows page(codePage);
        TfrmYRTBrowser window;
        window.ReloadFile(path);
        QCOMPARE(window.StatusBar->currentMessage(), QStringLiteral("Loaded"));
        const QModelIndex node = window.vtStructure->model()->index(0, 0, window.FNodeFiles);
        window.vtStructure->setCurrentIndex(node);
        yrt::SourceView& view = *window.outSource;
        QVERIFY(view.text().holdsBytes());

        const std::u16string units =
            yrt::displayText(window.FXMLFiles->source(0), yrt::CodePage(codePage));
        QString model = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
        QVERIFY(view.displayText() == std::u16string_view(units));
        QCOMPARE(view.textRange(0, view.textLength()), model);
        for (int step = 0; step < 100; ++step) {
            const auto length = static_cast<std::size_t>(model.size());
            const std::size_t from = random() % (length + 1);
            const std::size_t to = std::min(length, from + random() % 600);
            view.setSelection(from, to);
            // A selection never ends between a CR and its LF, nor inside a pair.
            const auto start = static_cast<qsizetype>(view.selectionStart());
            const auto end = static_cast<qsizetype>(view.selectionEnd());
            QCOMPARE(view.textRange(view.selectionStart(), view.selectionEnd()),
                     model.mid(start, end - start));
            const QString typed = step % 4 == 0 ? QString() : QStringLiteral("\u00e9x\r\n");
            view.document().insertText(typed);
            model.replace(start, end - start, typed);
            QCOMPARE(view.textRange(0, view.textLength()), model);
        }
    }

  private:
    QTemporaryDir dir_;
};

YRT_QTEST_MAIN(TestTextPaths)
#include "tst_text_paths.moc"
