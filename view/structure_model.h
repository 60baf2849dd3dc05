#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <vector>

namespace yrt {

// The structure tree's rows: section rows at the top, entry rows under them.
// A row holds only its payload (a section constant or an index into the key
// list); captions are asked for at every request and never stored. An entry
// row's tooltip is its section's caption and its name ("Files: a/b.txt"),
// the name being the caption unless a name provider is set.
class StructureModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    static constexpr int PayloadRole = Qt::UserRole + 1;
    using CaptionProvider = std::function<QString(std::int32_t payload)>;

    explicit StructureModel(QObject* parent = nullptr);

    void setCaptionProvider(CaptionProvider provider) { caption_ = std::move(provider); }
    // The entry's whole name for its tooltip, for names that their caption
    // shows only in part.
    void setNameProvider(CaptionProvider provider) { name_ = std::move(provider); }

    // Removes every row at once.
    void clear();
    // Adds a section row after the others and returns it.
    QModelIndex addSection(std::int32_t payload);
    // Adds count entry rows under a section, with payloads first, first + 1, ...
    // in one insertion.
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
        std::vector<std::int32_t> entries;
    };
    // internalId: 0 for a section row, section number + 1 for an entry row.
    std::vector<Section> sections_;
    CaptionProvider caption_;
    CaptionProvider name_;
};

} // namespace yrt
