#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace yrt {

class ProjectIndex;

// The structure tree's rows: section rows at the top, entry rows under them.
// A row holds only its payload (a section constant, or for the n-th entry of
// a section the section's first payload plus n); captions are asked for at
// every request and never stored. An entry row's tooltip is its section's
// caption and its name ("Files: a/b.txt"), the name being the caption unless
// a name provider is set.
//
// The model holds the index its rows stand for, given while it has no rows,
// so that whatever the window does with its own reference, a row never
// outlives the entry and the document it names.
class StructureModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    static constexpr int PayloadRole = Qt::UserRole + 1;
    // A caption from the index the rows stand for (which may be none).
    using CaptionProvider = std::function<QString(const ProjectIndex* index, std::int32_t payload)>;

    explicit StructureModel(QObject* parent = nullptr);
    ~StructureModel() override;

    void setCaptionProvider(CaptionProvider provider) { caption_ = std::move(provider); }
    // The entry's whole name for its tooltip, for names that their caption
    // shows only in part.
    void setNameProvider(CaptionProvider provider) { name_ = std::move(provider); }

    // Removes every row at once, and lets go of the index.
    void clear();
    // The index the next rows stand for; rows standing for another are
    // cleared first.
    void setProjectIndex(std::shared_ptr<const ProjectIndex> index);
    [[nodiscard]] const std::shared_ptr<const ProjectIndex>& projectIndex() const { return index_; }
    // Adds a section row after the others and returns it.
    QModelIndex addSection(std::int32_t payload);
    // Adds count entry rows under a section, with payloads first, first + 1,
    // ... in one insertion. A section's rows number one run of payloads:
    // rows added later continue it, whatever first they give.
    void appendEntries(const QModelIndex& section, std::int32_t first, std::int32_t count);

    [[nodiscard]] static std::int32_t payload(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The one column has no heading: empty, so that nothing reads "1" out.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Section {
        std::int32_t payload;
        std::int32_t first = 0; // the payload of its first entry
        int entries = 0;
    };
    [[nodiscard]] std::int32_t payloadOf(const QModelIndex& index) const;

    // internalId: 0 for a section row, section number + 1 for an entry row.
    std::vector<Section> sections_;
    std::shared_ptr<const ProjectIndex> index_;
    CaptionProvider caption_;
    CaptionProvider name_;
};

} // namespace yrt
