#include "frm_yrt_browser.h"

#include "busy_cursor.h"
#include "entry_text.h"
#include "error_box.h"
#include "existing_file.h"
#include "file_drop_target.h"
#include "file_name_edit.h"
#include "load_error.h"
#include "project_index.h"
#include "source_view.h"
#include "structure_model.h"
#include "structure_splitter.h"
#include "structure_tree.h"
#include "xml_reader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

QString hintText() {
    return QStringLiteral("select a file or drag-and-drop it on the form");
}

// Why a load failed, as one sentence: "Line 1, column 4: end tag </b> does
// not match the open element <a>", or the reason alone without a place.
QString loadErrorText(const yrt::LoadError& error) {
    const std::string reason = yrt::describe(error);
    QString text = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    if (error.at.line != 0) {
        return QStringLiteral("Line %1, column %2: %3")
            .arg(static_cast<qulonglong>(error.at.line))
            .arg(static_cast<qulonglong>(error.at.column))
            .arg(text);
    }
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// Panels and the status bar are painted in the window colour, not the
// button face the window itself uses.
void paintInWindowColour(QWidget& widget) {
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Base));
    widget.setPalette(colours);
    widget.setAutoFillBackground(true);
}

// Qt gives a top-level QWidget the role of a client area, which screen
// readers announce as a "filler"; this window is a frame like any main window.
QAccessibleInterface* accessibleWindow(const QString& className, QObject* object) {
    if (className != QLatin1String(TfrmYRTBrowser::staticMetaObject.className()) ||
        !object->isWidgetType()) {
        return nullptr;
    }
    // Qt's accessibility cache owns the interface (its destructor is not
    // even public).
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// Screen readers learn the status text through the bar's name. Qt takes the
// name from the message, but an empty bar needs one too, and a name once
// given stays until changed: it follows the text from here on.
QString statusBarName(const QString& message) {
    return message.isEmpty() ? QStringLiteral("No file loaded") : message;
}

} // namespace

TfrmYRTBrowser::TfrmYRTBrowser(QWidget* parent) : QWidget(parent) {
    static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(accessibleWindow);
        return true;
    }();
    Q_UNUSED(accessibleAsWindow);
    setObjectName(QStringLiteral("frmYRTBrowser"));
    createControls();
    yrt::runHandler([this] { FormCreate(); });
}

TfrmYRTBrowser::~TfrmYRTBrowser() {
    yrt::runHandler([this] { FormDestroy(); });
}

void TfrmYRTBrowser::createControls() {
    setWindowTitle(QStringLiteral("YRT Browser"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    JvDragDrop = new yrt::FileDropTarget(this);
    JvDragDrop->setObjectName(QStringLiteral("JvDragDrop"));
    connect(JvDragDrop, &yrt::FileDropTarget::dropped, this,
            [this](QPoint position, const QStringList& paths) {
                yrt::runHandler([&] { JvDragDropDrop(JvDragDrop, position, paths); });
            });

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    StatusBar->setFont(QApplication::font(StatusBar));
    paintInWindowColour(*StatusBar);
    StatusBar->setAccessibleName(statusBarName({}));
    connect(StatusBar, &QStatusBar::messageChanged, StatusBar, [this](const QString& message) {
        StatusBar->setAccessibleName(statusBarName(message));
    });

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    paintInWindowColour(*pnlTop);

    inpYrtFileName = new yrt::FileNameEdit(pnlTop);
    inpYrtFileName->setObjectName(QStringLiteral("inpYrtFileName"));

    lblYrtFileName = new QLabel(QStringLiteral("File:"), pnlTop);
    lblYrtFileName->setObjectName(QStringLiteral("lblYrtFileName"));
    lblYrtFileName->adjustSize();
    lblYrtFileName->setBuddy(inpYrtFileName); // screen readers name the field by it

    vtStructure = new yrt::StructureTree(this);
    vtStructure->setObjectName(QStringLiteral("vtStructure"));
    structure_ = new yrt::StructureModel(this);
    vtStructure->setModel(structure_);
    connect(vtStructure->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                yrt::runHandler([this, current] { vtStructureFocusChanged(current); });
            });

    splitStructure = new yrt::StructureSplitter(this);
    splitStructure->setObjectName(QStringLiteral("splitStructure"));
    connect(splitStructure, &yrt::StructureSplitter::treeWidthChosen, this,
            [this](int width) { yrt::runHandler([this, width] { setTreeWidth(width); }); });

    outSource = new yrt::SourceView(this);
    outSource->setObjectName(QStringLiteral("outSource"));
    outSource->setAccessibleName(QStringLiteral("Source"));
    QFont sourceFont(QStringLiteral("Courier New"), 10);
    sourceFont.setStyleHint(QFont::Monospace);
    outSource->setFont(sourceFont);
    outSource->setAcceptDrops(false); // a file dropped here goes to the window

    // The browse button has a stop of its own, so that the keyboard alone
    // reaches every control.
    setTabOrder(inpYrtFileName, inpYrtFileName->browseButton());
    setTabOrder(inpYrtFileName->browseButton(), vtStructure);
    setTabOrder(vtStructure, outSource);

    // The hint is the edit's text from the start, not a change of it.
    inpYrtFileName->setText(hintText());
    inpYrtFileName->selectAll();
    inpYrtFileName->setFocus(Qt::OtherFocusReason);
    connect(inpYrtFileName, &yrt::FileNameEdit::textChangedByRule, this,
            [this] { yrt::runHandler([this] { inpYrtFileNameChange(); }); });
    connect(inpYrtFileName, &yrt::FileNameEdit::browseRequested, this,
            [this] { yrt::runHandler([this] { inpYrtFileNameBrowse(); }); });
    connect(inpYrtFileName, &yrt::FileNameEdit::fileDropped, this, [this](const QString& path) {
        yrt::runHandler([this, &path] { inpYrtFileNameDrop(path); });
    });

    resize(kClientWidth, kClientHeight);
    layoutControls();
}

void TfrmYRTBrowser::FormCreate() {
    FXMLFiles = std::make_shared<const yrt::ProjectIndex>();
}

void TfrmYRTBrowser::FormDestroy() {
    FXMLFiles.reset();
}

void TfrmYRTBrowser::inpYrtFileNameChange() {
    // The text as it stands: not trimmed, not unquoted, relative to the
    // current folder.
    const QString text = inpYrtFileName->text();
    if (yrt::namesExistingFile(text)) {
        ReloadFile(text);
    }
}

void TfrmYRTBrowser::inpYrtFileNameBrowse() {
    const QString proposal = yrt::browseProposal(inpYrtFileName->text());
    if (!proposal.isEmpty() && !proposal.contains(QChar(u'\0'))) {
        const qsizetype slash = proposal.lastIndexOf(QLatin1Char('/'));
        const QString folder = proposal.left(slash + 1);
        if (!folder.isEmpty() && yrt::namesExistingFolder(folder)) {
            browseInitialFolder_ = folder;
        }
        browseFileName_ = proposal.mid(slash + 1).isEmpty() ? QString() : proposal;
    }
    QFileDialog dialog(this, QStringLiteral("Browse"), browseInitialFolder_,
                       QStringLiteral("All files (*)"));
    dialog.setObjectName(QStringLiteral("BrowseDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowModality(Qt::WindowModal);
    if (!browseFileName_.isEmpty()) {
        dialog.selectFile(browseFileName_);
    }
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    activateWindow();
    inpYrtFileName->setFocus(Qt::OtherFocusReason);
    if (!confirmed || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString chosen = dialog.selectedFiles().front();
    inpYrtFileName->setTextByRule(chosen);
    browseInitialFolder_ = QFileInfo(chosen).absolutePath();
    browseFileName_ = chosen;
}

void TfrmYRTBrowser::inpYrtFileNameDrop(const QString& path) {
    // No Linux path holds a NUL: a drop that brings one names no file.
    if (path.contains(QChar(u'\0'))) {
        throw std::invalid_argument("Invalid file name - " + path.toStdString());
    }
    inpYrtFileName->setTextByRule(path);
}

void TfrmYRTBrowser::JvDragDropDrop(QObject* /*Sender*/, QPoint /*Pos*/, const QStringList& Value) {
    if (!Value.isEmpty()) {
        inpYrtFileName->setTextByRule(Value.front());
    }
}

void TfrmYRTBrowser::ReloadFile(const QString& fileName) {
    const BusyCursor busy;
    structure_->clear(); // no focus-change notification: the model is reset
    FNodeGlobals = QPersistentModelIndex();
    FNodeFiles = QPersistentModelIndex();
    FXMLFiles = std::make_shared<const yrt::ProjectIndex>();
    FXML = yrt::CreateXMLDoc(); // the former document goes now, before the file is read
    // XMLLoadFromFile's answer, with why when it is false.
    const yrt::LoadResult loaded =
        yrt::loadProjectFile(*FXML, QFile::encodeName(fileName).toStdString());
    if (!loaded) {
        StatusBar->showMessage(QStringLiteral("Failed to load YRT file"));
        showLoadError(loadErrorText(loaded.error()));
        return;
    }
    // Every entry first, then the rows: a row's payload is a valid index at
    // all times.
    FXMLFiles = std::make_shared<const yrt::ProjectIndex>(FXML);
    structure_->setProjectIndex(FXMLFiles);
    FNodeGlobals = structure_->addSection(CNodeGlobals, yrt::FileList::Globals);
    FNodeFiles = structure_->addSection(CNodeFiles, yrt::FileList::Files);
    LoadFiles(FNodeGlobals, yrt::FileList::Globals);
    LoadFiles(FNodeFiles, yrt::FileList::Files);
    StatusBar->showMessage(QStringLiteral("Loaded"));
    showLoadError({});
    // The list of suggestions would hide the tree the user turns to next.
    inpYrtFileName->closeSuggestions();
}

// The status text stays as it is; the reason is there for whoever asks.
void TfrmYRTBrowser::showLoadError(const QString& reason) {
    StatusBar->setToolTip(reason);
    StatusBar->setAccessibleDescription(reason);
}

void TfrmYRTBrowser::LoadFiles(const QModelIndex& vtNode, yrt::FileList list) {
    const int count = structure_->appendEntries(vtNode, list);
    if (count > 0) {
        vtStructure->expand(vtNode);
        scrollToSection(vtNode, count);
    }
}

// A section that fits is scrolled just far enough to show its last entry;
// one that does not is put at the top.
void TfrmYRTBrowser::scrollToSection(const QModelIndex& section, int entries) {
    const int rowHeight = std::max(vtStructure->sizeHintForRow(0), 1);
    const bool fits =
        static_cast<long long>(entries + 1) * rowHeight <= vtStructure->viewport()->height();
    if (fits) {
        vtStructure->scrollTo(structure_->index(entries - 1, 0, section),
                              QAbstractItemView::EnsureVisible);
    } else {
        vtStructure->scrollTo(section, QAbstractItemView::PositionAtTop);
    }
}

void TfrmYRTBrowser::LoadFile(std::size_t fileIndex) {
    const BusyCursor busy;
    // Decoded straight into the buffer the view shows from; a payload that
    // does not decode empties the view. A single-byte page's bytes are the
    // text as they are: the view reads them by the page's table.
    const yrt::XmlElement* const source = FXMLFiles->source(fileIndex);
    if (codePage_.singleByte()) {
        const std::optional<std::size_t> length = yrt::writeDisplayBytes(
            source, [this](std::size_t bytes) { return outSource->prepareBytes(bytes); });
        outSource->showPreparedBytes(length.value_or(0), byteTable_);
        return;
    }
    const std::optional<std::size_t> length = yrt::writeDisplayText(
        source, codePage_, [this](std::size_t units) { return outSource->prepareText(units); });
    outSource->showPreparedText(length.value_or(0));
}

yrt::ByteTable TfrmYRTBrowser::byteTableOf(const yrt::CodePage& codePage) {
    yrt::ByteTable table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = codePage.unitOfByte(static_cast<unsigned char>(byte));
    }
    return table;
}

void TfrmYRTBrowser::vtStructureFocusChanged(const QModelIndex& node) {
    if (!node.isValid()) {
        return;
    }
    const std::int32_t fileIndex = yrt::VTGetNodeDataInt(vtStructure, node, 0);
    if (fileIndex >= 0 && FXMLFiles && static_cast<std::size_t>(fileIndex) < FXMLFiles->size()) {
        LoadFile(static_cast<std::size_t>(fileIndex));
    }
}

QString TfrmYRTBrowser::vtStructureGetText(std::int32_t nodeData) const {
    return structure_->caption(nodeData);
}

void TfrmYRTBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!fittedToScreen_) {
        fittedToScreen_ = true;
        fitToScreen();
    }
}

// The layout is designed for 96 dots per inch; with a larger scale, or on a
// small screen, the designed size may not fit. The window then takes what
// the screen's free area leaves, frame included, and moves into it.
void TfrmYRTBrowser::fitToScreen() {
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) {
        return;
    }
    const QRect available = shownOn->availableGeometry();
    QSize frameExtra = frameGeometry().size() - size();
    if (frameExtra.isNull() && !windowFlags().testFlag(Qt::FramelessWindowHint)) {
        // An X11 window manager frames the window only once it is mapped:
        // until then, leave room for a title bar and borders as the style
        // draws them.
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        frameExtra = QSize(2 * border, titleBar + 2 * border);
    }
    const QSize fitting = size().boundedTo(available.size() - frameExtra);
    if (fitting != size()) {
        resize(fitting.expandedTo(QSize(1, 1)));
    }
    if (!available.contains(frameGeometry())) {
        const QRect moved = frameGeometry();
        const int left =
            std::clamp(moved.left(), available.left(),
                       std::max(available.right() - moved.width() + 1, available.left()));
        const int top =
            std::clamp(moved.top(), available.top(),
                       std::max(available.bottom() - moved.height() + 1, available.top()));
        move(left, top);
    }
}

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
