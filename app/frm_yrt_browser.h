#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QStatusBar;
class QTreeView;

namespace yrt {
class KeyList;
class XmlDocument;
class SourceView;
class StructureSplitter;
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

    explicit TfrmYRTBrowser(QWidget* parent = nullptr);
    ~TfrmYRTBrowser() override;

    TfrmYRTBrowser(const TfrmYRTBrowser&) = delete;
    TfrmYRTBrowser& operator=(const TfrmYRTBrowser&) = delete;

    // Controls; Qt's parent chain owns them.
    QStatusBar* StatusBar = nullptr;
    QWidget* pnlTop = nullptr;
    QLineEdit* inpYrtFileName = nullptr;
    QLabel* lblYrtFileName = nullptr;
    QTreeView* vtStructure = nullptr;
    yrt::StructureSplitter* splitStructure = nullptr;
    yrt::SourceView* outSource = nullptr;

    // State.
    QPersistentModelIndex FNodeFiles;
    QPersistentModelIndex FNodeGlobals;
    std::shared_ptr<yrt::XmlDocument> FXML;
    std::unique_ptr<yrt::KeyList> FXMLFiles;

    void FormCreate();
    void FormDestroy();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void layoutControls();
    void setTreeWidth(int width);

    int treeWidth_ = kInitialTreeWidth;
};
