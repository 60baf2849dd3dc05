#include "error_box.h"

#include "yrt_application.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <new>
#include <string>

namespace yrt {

namespace {

struct Level {
    std::string message;
    std::exception_ptr nested;
};

Level inspect(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        // The library's own text ("std::bad_alloc") means nothing to a user.
        return {"Out of memory", nullptr};
    } catch (const std::exception& e) {
        const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
        return {e.what(), nested != nullptr ? nested->nested_ptr() : nullptr};
    } catch (const std::nested_exception& nested) {
        return {{}, nested.nested_ptr()};
    } catch (...) {
        return {"Unexpected error", nullptr};
    }
}

bool isSilentAbort(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QString errorBoxText(const std::exception_ptr& error) {
    Level level = inspect(error);
    const std::string outer = level.message;
    // Walk the chain down to the innermost error; the depth is the program's
    // own, but a loop costs nothing over recursion.
    while (level.nested) {
        level = inspect(level.nested);
    }
    QString text = QString::fromStdString(level.message.empty() ? outer : level.message);
    if (!text.isEmpty() && text.back().unicode() > u'.') {
        text += QLatin1Char('.');
    }
    return text;
}

void showErrorBox(const std::exception_ptr& error) noexcept {
    try {
        // A drag in progress (the splitter, say) must not keep the mouse
        // while a modal box waits for it.
        if (QWidget* grabber = QWidget::mouseGrabber()) {
            grabber->releaseMouse();
        }
        if (!error || isSilentAbort(error)) {
            return;
        }
        QMessageBox box(QMessageBox::Critical, YrtApplication::title(), errorBoxText(error),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.setObjectName(QStringLiteral("ErrorBox"));
        box.exec();
    } catch (...) {
        // Nothing sensible is left to report to; the program goes on.
    }
}

} // namespace yrt
