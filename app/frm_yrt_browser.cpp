#include "frm_yrt_browser.h"

#include "error_box.h"
#include "key_list.h"
#include "source_view.h"
#include "structure_splitter.h"
#include "xml_document.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTreeView>

#include <algorithm>

namespace {

const QString kHintText = QStringLiteral("select a file or drag-and-drop it on the form");

// Panels and the status bar are painted in the window colour, not the
// button face the window itself uses.
void paintInWindowColour(QWidget& widget) {
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Base));
    widget.setPalette(colours);
    widget.setAutoFillBackground(true);
}

} // namespace

TfrmYRTBrowser::TfrmYRTBrowser(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmYRTBrowser"));
    createControls();
    yrt::runHandler([this] { FormCreate(); });
}

TfrmYRTBrowser::~TfrmYRTBrowser() {
    yrt::runHandler([this] { FormDestroy(); });
    // The controls go now, while the document is still held: QWidget's own
    // destructor would only run after FXML has been released.
    while (!children().isEmpty()) {
        delete children().constLast();
    }
}

void TfrmYRTBrowser::createControls() {
    setWindowTitle(QStringLiteral("YRT Browser"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    StatusBar->setFont(QApplication::font(StatusBar));
    paintInWindowColour(*StatusBar);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    paintInWindowColour(*pnlTop);

    inpYrtFileName = new QLineEdit(pnlTop);
    inpYrtFileName->setObjectName(QStringLiteral("inpYrtFileName"));

    lblYrtFileName = new QLabel(QStringLiteral("File:"), pnlTop);
    lblYrtFileName->setObjectName(QStringLiteral("lblYrtFileName"));
    lblYrtFileName->adjustSize();

    vtStructure = new QTreeView(this);
    vtStructure->setObjectName(QStringLiteral("vtStructure"));
    vtStructure->setHeaderHidden(true);
    vtStructure->setRootIsDecorated(false);

    splitStructure = new yrt::StructureSplitter(this);
    splitStructure->setObjectName(QStringLiteral("splitStructure"));
    connect(splitStructure, &yrt::StructureSplitter::treeWidthChosen, this,
            [this](int width) { yrt::runHandler([this, width] { setTreeWidth(width); }); });

    outSource = new yrt::SourceView(this);
    outSource->setObjectName(QStringLiteral("outSource"));

    setTabOrder(inpYrtFileName, vtStructure);
    setTabOrder(vtStructure, outSource);

    // The hint is the edit's text from the start, not a change of it.
    inpYrtFileName->setText(kHintText);
    inpYrtFileName->selectAll();
    inpYrtFileName->setFocus(Qt::OtherFocusReason);

    resize(kClientWidth, kClientHeight);
    layoutControls();
}

void TfrmYRTBrowser::FormCreate() { FXMLFiles = std::make_unique<yrt::KeyList>(); }

void TfrmYRTBrowser::FormDestroy() { FXMLFiles.reset(); }

void TfrmYRTBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void TfrmYRTBrowser::setTreeWidth(int width) {
    treeWidth_ = std::max(width, 0);
    layoutControls();
}

// The top panel and the status bar take their edges first, then the tree and
// the splitter the left edge, and the source view what is left; every change
// of the window's size goes to the source view.
void TfrmYRTBrowser::layoutControls() {
    const int clientWidth = width();
    const int middleTop = kPanelHeight;
    const int middleHeight = std::max(height() - kPanelHeight - kStatusBarHeight, 0);

    pnlTop->setGeometry(0, 0, clientWidth, kPanelHeight);
    lblYrtFileName->move(12, 18);
    constexpr int kEditLeft = 42;
    constexpr int kEditRightMargin = 10;
    inpYrtFileName->setGeometry(kEditLeft, 15,
                                std::max(clientWidth - kEditLeft - kEditRightMargin, 0), 21);

    StatusBar->setGeometry(0, std::max(height() - kStatusBarHeight, kPanelHeight), clientWidth,
                           kStatusBarHeight);

    vtStructure->setGeometry(0, middleTop, treeWidth_, middleHeight);
    splitStructure->setGeometry(treeWidth_, middleTop, yrt::StructureSplitter::kThickness,
                                middleHeight);
    const int sourceLeft = treeWidth_ + yrt::StructureSplitter::kThickness;
    outSource->setGeometry(sourceLeft, middleTop, std::max(clientWidth - sourceLeft, 0),
                           middleHeight);
}
