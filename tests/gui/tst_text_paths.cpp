// The text yrtcat --text writes is the text the window shows for the same
// entry, byte for byte, in every code page: both come from one decoder of
// an entry's text, the window by its UTF-16 way out and yrtcat by its UTF-8
// one, and this holds the two equal from the outside, through the focused
// tree row on one side and the command line on the other.
#include "frm_yrt_browser.h"
#include "gui_test_support.h"
#include "source_view.h"
#include "structure_tree.h"
#include "utf8.h"
#include "yrtcat.h"

#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    const char* label;
    std::string content; // the decoded bytes; Base64 is made of them
    bool validBase64 = true;
};

std::string base64(const std::string& bytes) {
    const QByteArray encoded = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                   .toBase64(QByteArray::Base64Encoding);
    return encoded.toStdString();
}

const std::vector<Entry>& entries() {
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

struct CommandLine {
    int status;
    std::string out;
};

CommandLine yrtcatText(const QString& file, int codePage, std::size_t entry) {
    const std::string path = QFile::encodeName(file).toStdString();
    const std::string page = std::to_string(codePage);
    const std::string index = std::to_string(entry);
    const char* argv[] = {"yrtcat",     "--text",     "--code-page",
                          page.c_str(), path.c_str(), index.c_str()};
    std::ostringstream out;
    std::ostringstream err;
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
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.data(), static_cast<qint64>(xml.size()));
        file.close();

        // The window reads its code page once, as it is made.
        const QByteArray before = qgetenv("YRT_CODE_PAGE");
        qputenv("YRT_CODE_PAGE", QByteArray::number(codePage));
        TfrmYRTBrowser window;
        before.isNull() ? qunsetenv("YRT_CODE_PAGE") : qputenv("YRT_CODE_PAGE", before);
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

  private:
    QTemporaryDir dir_;
};

YRT_QTEST_MAIN(TestTextPaths)
#include "tst_text_paths.moc"
