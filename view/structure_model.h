#pragma once

#include "caption_initials.h"
#include "project_index.h"

#include <QAbstractItemModel>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace yrt {

// The structure tree's rows: section rows at the top, entry rows under them.
// A row holds only its payload (a section constant, or for the n-th entry of
// a section the section's first payload plus n, the number of an entry of
// the index); captions are derived at every request and never stored. A
// section row shows its list's caption ("Globals", "Files"), an entry row
// the caption the index gives for its entry, and its tooltip the section's
// caption and the entry's name ("Files: a/b.txt", the name isolated and
// bounded, caption_marks.h), and its description for screen readers its
// level and parent ("Level 2, in Files"). The display role gives the whole
// caption; what a row draws (CaptionHead::Role) and its accessible name are
// bounded.
//
// The model holds the index its rows stand for, given while it has no rows,
// so that whatever the window does with its own reference, a row never
// outlives the entry and the document it names.
//
// With the index come its entries' caption initials: findCaption reads them
// so that type-to-find compares only the entries that may match.
class StructureModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    static constexpr int PayloadRole = Qt::UserRole + 1;

    explicit StructureModel(QObject* parent = nullptr);
    ~StructureModel() override;
    StructureModel(const StructureModel&) = delete;
    StructureModel& operator=(const StructureModel&) = delete;

    // Removes every row at once, and lets go of the index.
    void clear();
    // The index the next rows stand for; rows standing for another are
    // cleared first.
    void setProjectIndex(std::shared_ptr<const ProjectIndex> index);
    [[nodiscard]] const std::shared_ptr<const ProjectIndex>& projectIndex() const { return index_; }
    // Adds a section row for a list after the others and returns it.
    QModelIndex addSection(std::int32_t payload, FileList list);
    // Adds an entry row under a section for every entry of a list of the
    // index, in one insertion; returns how many.
    int appendEntries(const QModelIndex& section, FileList list);
    // Adds count entry rows under a section, with payloads first, first + 1,
    // ... in one insertion. A section's rows number one run of payloads:
    // rows added later continue it, whatever first they give.
    void appendEntries(const QModelIndex& section, std::int32_t first, std::int32_t count);

    // A row's payload, read through its model's PayloadRole: the one reader,
    // for the tree's node data too. Nothing for no row.
    [[nodiscard]] static std::optional<std::int32_t> readPayload(const QModelIndex& row);
    // The same, 0 for no row.
    [[nodiscard]] static std::int32_t payload(const QModelIndex& index);

    // The caption rule of a row: a section row shows its list's caption, an
    // entry row the caption the index gives for its entry (caption.h), and a
    // payload that stands for neither shows nothing. Derived at every
    // request; what data() shows and the window's caption handler gives.
    [[nodiscard]] QString caption(std::int32_t payload) const;

    // The first row under parent, from row from to the last and then from
    // the top, whose caption starts with text, compared as
    // QString::startsWith(text, Qt::CaseInsensitive) does: what match()
    // finds with Qt::MatchStartsWith | Qt::MatchWrap. -1 for none. Entry rows
    // of the index are compared only where their initial is the text's, and
    // then with their caption in the index before the one the row shows.
    [[nodiscard]] int findCaption(const QModelIndex& parent, int from, const QString& text) const;

    [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    // The one column has no heading: empty, so that nothing reads "1" out.
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Section {
        std::int32_t payload = 0;
        FileList list = FileList::Globals;
        std::int32_t first = 0; // the payload of its first entry
        int entries = 0;
    };
    // Whether a payload names an entry of the index.
    [[nodiscard]] bool isEntry(std::int32_t payload) const;
    [[nodiscard]] std::int32_t payloadOf(const QModelIndex& index) const;
    [[nodiscard]] static QString sectionCaption(FileList list);
    [[nodiscard]] std::string_view entryCaptionBytes(std::int32_t payload) const;
    [[nodiscard]] QString entryCaption(std::int32_t payload) const;
    [[nodiscard]] bool rowCaptionStartsWith(const QModelIndex& index, const QString& text) const;
    // The index entry of a section's row 0; -1 when its rows stand for no
    // run of the index's entries.
    [[nodiscard]] std::ptrdiff_t firstEntryOf(const QModelIndex& section) const;

    // internalId: 0 for a section row, section number + 1 for an entry row.
    std::vector<Section> sections_;
    std::shared_ptr<const ProjectIndex> index_;
    CaptionInitials initials_; // of index_'s entries
};

} // namespace yrt
