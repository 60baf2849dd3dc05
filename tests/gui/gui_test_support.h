#pragma once

#include "yrt_application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

// Qt Test's QTEST_MAIN builds a plain QApplication; these tests need ours,
// for its title and its last-resort error handling.
#define YRT_QTEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv) {                                                              \
        yrt::YrtApplication app(argc, argv);                                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// What a modal message box showed before the watcher pressed its OK button.
struct SeenMessageBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*>::size_type buttonCount = 0;
    bool modal = false;
};

// Watches for the next modal message box, records it and closes it, so that
// no box is ever left waiting in a test run.
class MessageBoxWatcher {
  public:
    MessageBoxWatcher() : seen_(std::make_shared<SeenMessageBox>()), timer_(new QTimer) {
        timer_->setInterval(10);
        auto seen = seen_;
        QObject::connect(timer_.get(), &QTimer::timeout, [seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || seen->shown) {
                return;
            }
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            seen->buttonCount = box->buttons().size();
            seen->modal = box->isModal();
            box->button(QMessageBox::Ok)->click();
        });
        timer_->start();
    }
    [[nodiscard]] const SeenMessageBox& seen() const { return *seen_; }

  private:
    std::shared_ptr<SeenMessageBox> seen_;
    std::unique_ptr<QTimer> timer_;
};
