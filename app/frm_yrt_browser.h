#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

#include "code_page.h"
#include "piece_table.h"
#include "project_index.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class QLabel;
class QStatusBar;

namespace yrt {
class XmlDocument;
class FileDropTarget;
class FileNameEdit;
class SourceView;
class StructureModel;
class StructureSplitter;
class StructureTree;
} // namespace yrt

// The main window: one file-name edit on top, the structure tree on the left,
// the source view filling the rest, a status bar below.
class TfrmYRTBrowser : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 888;
    static constexpr int kClientHeight = 471;
    static constexpr int kPanelHeight = 49;
    static constexpr int kStatusBarHeight = 19;
    static constexpr int kInitialTreeWidth = 200;
    static constexpr std::int32_t CNodeGlobals = -1;
    static constexpr std::int32_t CNodeFiles = -2;

    explicit TfrmYRTBrowser(QWidget* parent = nullptr);
    ~TfrmYRTBrowser() override;

    TfrmYRTBrowser(const TfrmYRTBrowser&) = delete;
    TfrmYRTBrowser& operator=(const TfrmYRTBrowser&) = delete;

    // The window's controls and state go by their names, for its handlers
    // and for the tests that drive them, and so are public.
    // NOLINTBEGIN(cppcoreguidelines-non-private-member-variables-in-classes)

    // Controls; Qt's parent chain owns them.
    yrt::FileDropTarget* JvDragDrop = nullptr;
    QStatusBar* StatusBar = nullptr;
    QWidget* pnlTop = nullptr;
    yrt::FileNameEdit* inpYrtFileName = nullptr;
    QLabel* lblYrtFileName = nullptr;
    yrt::StructureTree* vtStructure = nullptr;
    yrt::StructureSplitter* splitStructure = nullptr;
    yrt::SourceView* outSource = nullptr;

    // State.
    QPersistentModelIndex FNodeFiles;
    QPersistentModelIndex FNodeGlobals;
    std::shared_ptr<yrt::XmlDocument> FXML;
    // The entries of the loaded document in index order: each one's list,
    // name and the source it resolves to, its caption from its name, and its
    // selection key made on request (key(i)). The tree's model holds it too,
    // for as long as its rows stand for these entries.
    std::shared_ptr<const yrt::ProjectIndex> FXMLFiles;
    // NOLINTEND(cppcoreguidelines-non-private-member-variables-in-classes)

    void FormCreate();
    void FormDestroy();
    void inpYrtFileNameChange();
    void inpYrtFileNameBrowse();
    void inpYrtFileNameDrop(const QString& path);
    void JvDragDropDrop(QObject* Sender, QPoint Pos, const QStringList& Value);
    void vtStructureFocusChanged(const QModelIndex& node);
    // The caption of the row whose payload is nodeData: the tree's model's
    // caption rule, what the tree shows for it.
    [[nodiscard]] QString vtStructureGetText(std::int32_t nodeData) const;

    // Loads the file into a new document and rebuilds the entries and the
    // tree; the status bar tells "Loaded" or "Failed to load YRT file", and
    // after a failure its tooltip and accessible description say why. The
    // pointer shows busy meanwhile.
    void ReloadFile(const QString& fileName);
    // Adds one entry row under a section for every entry of its list.
    void LoadFiles(const QModelIndex& vtNode, yrt::FileList list);
    // Shows the decoded content of an entry of FXMLFiles, its source decoded
    // straight into the view's buffer; the pointer shows busy meanwhile.
    void LoadFile(std::size_t fileIndex);

    // What the open dialog remembers between uses.
    [[nodiscard]] const QString& browseInitialFolder() const { return browseInitialFolder_; }
    [[nodiscard]] const QString& browseFileName() const { return browseFileName_; }

    [[nodiscard]] yrt::StructureModel* structureModel() const { return structure_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void createControls();
    void layoutControls();
    void setTreeWidth(int width);
    void fitToScreen();
    void showLoadError(const QString& reason);

    void scrollToSection(const QModelIndex& section, int entries);

    int treeWidth_ = kInitialTreeWidth;
    bool fittedToScreen_ = false;
    QString browseInitialFolder_;
    QString browseFileName_;
    yrt::StructureModel* structure_ = nullptr;
    // The ANSI code page: YRT_CODE_PAGE's, else the user's locale's; decided
    // once, when the window is made. main() tells about a value it ignored.
    yrt::CodePage codePage_{yrt::CodePage::fromEnvironment().number};
    // How the view reads a single-byte page's bytes.
    yrt::ByteTable byteTable_ = byteTableOf(codePage_);

    static yrt::ByteTable byteTableOf(const yrt::CodePage& codePage);
};
