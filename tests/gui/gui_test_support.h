#pragma once

#include "byte_buffer.h"
#include "caption_head.h"
#include "frm_yrt_browser.h"
#include "project_index.h"
#include "structure_model.h"
#include "structure_tree.h"
#include "textview_test_support.h"
#include "xml_document.h"
#include "yrt_application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace yrt::test {

// Runs a Qt Test class under our application object rather than the plain
// QApplication of QTEST_MAIN: the tests need its title and its last-resort
// error handling.
template <class TestClass> int runGuiTests(int argc, char** argv) {
    yrt::YrtApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

// Writes a file into a test's folder; returns its path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qWarning("cannot write %s", qPrintable(file.fileName()));
    }
    return file.fileName();
}

// The index of a project with these names in its lists, each file with a
// source; nullptr when it does not load.
inline std::shared_ptr<const yrt::ProjectIndex> projectIndexOf(const QStringList& globals,
                                                               const QStringList& files) {
    std::string xml = "<project>";
    for (const auto& [section, names] : {std::pair{"globals", &globals}, {"files", &files}}) {
        xml += std::string("<") + section + ">";
        for (const QString& name : *names) {
            xml += "<file><name>" +
                   name.toHtmlEscaped()
                       .replace(QLatin1Char('\r'), QLatin1String("&#13;"))
                       .toStdString() +
                   "</name><source>eA==</source></file>";
        }
        xml += std::string("</") + section + ">";
    }
    xml += "</project>";
    yrt::ByteBuffer bytes(xml.size());
    std::memcpy(bytes.data(), xml.data(), xml.size());
    bytes.setSize(xml.size());
    auto document = std::make_shared<yrt::XmlDocument>();
    if (!document->load(std::move(bytes))) {
        return nullptr;
    }
    return std::make_shared<const yrt::ProjectIndex>(std::move(document));
}

// The tree's model with captions given as strings where a test wants rows
// whatever the index would show: sections by their payload, entries by
// theirs. Without a caption for a row, the row shows what the model gives.
class StringCaptionModel : public yrt::StructureModel {
  public:
    using Captions = std::function<QString(std::int32_t payload)>;
    void setCaptions(Captions captions) { captions_ = std::move(captions); }

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && captions_ && index.isValid()) {
            return captions_(payload(index));
        }
        if (role == yrt::CaptionHead::Role && captions_ && index.isValid()) {
            return QVariant::fromValue(yrt::captionHead(captions_(payload(index))));
        }
        return yrt::StructureModel::data(index, role);
    }

  private:
    Captions captions_;
};

// A new main window, shown and, where the platform lets it, active.
inline std::unique_ptr<TfrmYRTBrowser> shownMainWindow() {
    auto window = std::make_unique<TfrmYRTBrowser>();
    if (!showActive(*window)) {
        qWarning("window did not become active");
    }
    return window;
}

// An entry row of a section of the window's tree.
inline QModelIndex entryOf(const TfrmYRTBrowser& window, const QModelIndex& section, int row) {
    return window.vtStructure->model()->index(row, 0, section);
}

// Clicks a node's caption as a user does, dx pixels right of its middle.
inline void clickCaption(yrt::StructureTree* tree, const QModelIndex& index,
                         Qt::MouseButton button = Qt::LeftButton, int dx = 0) {
    QTest::mouseClick(tree->viewport(), button, {},
                      tree->captionRect(index).center() + QPoint(dx, 0));
}

// The shape of the application's override pointer; nothing when none is set.
inline std::optional<Qt::CursorShape> overridePointer() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? std::optional(cursor->shape()) : std::nullopt;
}

// What the first modal message box showed before the watcher pressed its
// OK button.
struct SeenMessageBox {
    bool shown = false;
    int count = 0; // every box closed, the first included
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*>::size_type buttonCount = 0;
    bool modal = false;
    QPointer<QWidget> parent;
    std::optional<Qt::CursorShape> pointerWhileShown;
};

// Watches for modal message boxes, records the first and closes every one,
// so that no box is ever left waiting in a test run.
class MessageBoxWatcher {
  public:
    MessageBoxWatcher() : seen_(std::make_shared<SeenMessageBox>()), timer_(new QTimer) {
        timer_->setInterval(10);
        auto seen = seen_;
        QObject::connect(timer_.get(), &QTimer::timeout, [seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            if (!seen->shown) {
                seen->shown = true;
                seen->title = box->windowTitle();
                seen->text = box->text();
                seen->icon = box->icon();
                seen->buttonCount = box->buttons().size();
                seen->modal = box->isModal();
                seen->parent = box->parentWidget();
                seen->pointerWhileShown = overridePointer();
            }
            ++seen->count;
            box->button(QMessageBox::Ok)->click();
        });
        timer_->start();
    }
    [[nodiscard]] const SeenMessageBox& seen() const { return *seen_; }

  private:
    std::shared_ptr<SeenMessageBox> seen_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace yrt::test

#define YRT_QTEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv) {                                                              \
        return yrt::test::runGuiTests<TestClass>(argc, argv);                                      \
    }
