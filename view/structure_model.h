#pragma once

#include "caption_initials.h"

#include <QAbstractItemModel>

#include <cstddef>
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
//
// With the index come its entries' caption initials, taken by entryCaption,
// the rule the window's caption provider shows: findCaption reads them so
// that type-to-find compares only the entries that may match.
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

    // The first row under parent, from row from to the last and then from
    // the top, whose caption starts with text, compared as
    // QString::startsWith(text, Qt::CaseInsensitive) does: what match()
    // finds with Qt::MatchStartsWith | Qt::MatchWrap. -1 for none. Entry rows
    // of the index are compared only where their initial is the text's, and
    // then with their caption in the index before the one the row shows.
    [[nodiscard]] int findCaption(const QModelIndex& parent, int from, const QString& text) const;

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
    [[nodiscard]] bool rowCaptionStartsWith(const QModelIndex& index, const QString& text) const;
    // The index entry of a section's row 0; -1 when its rows stand for no
    // run of the index's entries.
    [[nodiscard]] std::ptrdiff_t firstEntryOf(const QModelIndex& section) const;

    // internalId: 0 for a section row, section number + 1 for an entry row.
    std::vector<Section> sections_;
    std::shared_ptr<const ProjectIndex> index_;
    CaptionInitials initials_; // of index_'s entries
    CaptionProvider caption_;
    CaptionProvider name_;
};

} // namespace yrt
