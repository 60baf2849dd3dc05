#include "frm_yrt_browser.h"
#include "yrt_application.h"

#include "code_page.h"
#include "terminal_text.h"

#include <array>
#include <iostream>

int main(int argc, char* argv[]) {
    // The program takes no arguments, and none may reach Qt's own option
    // parsing either: only the program name is passed on.
    static std::array<char, 11> fallbackName{"yrtbrowser"};
    int qtArgc = 1;
    std::array<char*, 2> qtArgv{argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName.data(),
                                nullptr};

    // The window reads YRT_CODE_PAGE itself; a value it ignores is told once.
    const yrt::CodePageChoice codePage = yrt::CodePage::fromEnvironment();
    if (codePage.ignored) {
        std::cerr << "yrtbrowser: " << yrt::CodePage::kVariable << '='
                  << yrt::escapeForTerminal(*codePage.ignored)
                  << " is no code page this program reads; using " << codePage.number << std::endl;
    }

    yrt::YrtApplication application(qtArgc, qtArgv.data());
    TfrmYRTBrowser frmYRTBrowser;
    frmYRTBrowser.show();
    QApplication::exec();
    return 0;
}
