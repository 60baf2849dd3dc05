/*
 * Presents sections and their entries as a two-level, one-column tree without storing anything per
 * entry: a section keeps its first payload and a count, and an entry row is computed from these.
 * The index is set first, because setting it over existing sections clears them; then sections are
 * added and entries appended to them. For an entry row, data() turns the position into a payload
 * and the payload into text read from the index. Type-to-find scans the initials kept beside the
 * index, and asks row by row where they cannot serve.
 */
#include "structure_model.h"

#include "caption_head.h"
#include "caption_marks.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

namespace yrt {

StructureModel::StructureModel(QObject* parent) : QAbstractItemModel(parent) {}

StructureModel::~StructureModel() = default;

// Rows, index and initials go within one reset, so a view that queries the model afterwards finds
// no row whose entry has already been let go.
void StructureModel::clear() {
    beginResetModel();
    sections_.clear();
    index_.reset();
    initials_ = {};
    endResetModel();
}

// The pointer is taken by value, so it survives clear() dropping index_, even when both are the
// same index. A null index is allowed: the initials are then empty and no payload counts as an
// entry.
void StructureModel::setProjectIndex(std::shared_ptr<const ProjectIndex> index) {
    if (!sections_.empty()) {
        clear(); // no row may stand for an entry of another index
    }
    index_ = std::move(index);
    initials_ = index_ ? CaptionInitials(*index_) : CaptionInitials();
}

// Sections are only ever appended or cleared together. Entry rows carry their section's position
// in their id, so inserting or removing one in the middle would make existing ids name the wrong
// section.
QModelIndex StructureModel::addSection(std::int32_t payload, FileList list) {
    const int row = static_cast<int>(sections_.size());
    beginInsertRows({}, row, row);
    sections_.push_back({payload, list});
    endInsertRows();
    return index(row, 0, {});
}

int StructureModel::appendEntries(const QModelIndex& section, FileList list) {
    if (!index_ || !section.isValid() || section.internalId() != 0) {
        return 0;
    }
    // The index counts its entries in signed 32 bits.
    const auto first = static_cast<std::int32_t>(index_->first(list));
    const auto count = static_cast<std::int32_t>(index_->count(list));
    appendEntries(section, first, count);
    return count;
}

void StructureModel::appendEntries(const QModelIndex& section, std::int32_t first,
                                   std::int32_t count) {
    // An empty insertion must not reach beginInsertRows, which would be given a last row before
    // its first. Entry rows are refused as parents, as their row number does not select a section.
    if (count <= 0 || !section.isValid() || section.internalId() != 0) {
        return;
    }
    Section& target = sections_[static_cast<std::size_t>(section.row())];
    const int row = target.entries;
    // Only an empty section takes the given first. With first 10 and 3 entries, appending 2 more
    // makes rows 3 and 4 with payloads 13 and 14, whatever was passed.
    if (row == 0) {
        target.first = first;
    }
    // Every payload must stay a signed 32-bit number.
    if (static_cast<long long>(target.first) + row + count - 1 >
        std::numeric_limits<std::int32_t>::max()) {
        // Starting at 2147483646, two entries just fit and three are refused. A first already
        // written for an empty section does no harm, as the next append writes it again.
        return;
    }
    beginInsertRows(section, row, row + count - 1);
    // The count changes between the two insertion calls, since rowCount() reads it and must give
    // the old number until the insertion has begun.
    target.entries += count;
    endInsertRows();
}

std::optional<std::int32_t> StructureModel::readPayload(const QModelIndex& row) {
    const QVariant data = row.isValid() ? row.data(PayloadRole) : QVariant();
    if (!data.isValid()) {
        return std::nullopt;
    }
    return data.toInt();
}

// Zero is also the payload of the index's entry 0, so a caller that must tell that from no row
// needs readPayload.
std::int32_t StructureModel::payload(const QModelIndex& index) {
    return readPayload(index).value_or(0);
}

QString StructureModel::sectionCaption(FileList list) {
    return QString::fromLatin1(listCaption(list));
}

std::string_view StructureModel::entryCaptionBytes(std::int32_t payload) const {
    if (!isEntry(payload)) {
        return {};
    }
    const auto entry = static_cast<std::size_t>(payload);
    // The initials know, without reading it again, which name is its own
    // caption: a long name costs nothing to caption then.
    return entry < initials_.size() ? initials_.caption(*index_, entry) : index_->caption(entry);
}

QString StructureModel::entryCaption(std::int32_t payload) const {
    const std::string_view caption = entryCaptionBytes(payload);
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

// Sections are searched first, so a section payload hides an entry with the same number. data()
// does not have this ambiguity, as it tells the two kinds of row apart by internalId.
QString StructureModel::caption(std::int32_t payload) const {
    for (const Section& section : sections_) {
        if (section.payload == payload) {
            return sectionCaption(section.list);
        }
    }
    return entryCaption(payload);
}

bool StructureModel::rowCaptionStartsWith(const QModelIndex& index, const QString& text) const {
    // A text that ends within the row's head is compared there: a caption
    // millions of characters long is not made whole for a few typed keys.
    const QVariant head = data(index, CaptionHead::Role);
    if (head.canConvert<CaptionHead>()) {
        const auto start = head.value<CaptionHead>();
        // An uncut head is the whole caption and settles the matter at any length. A cut one
        // decides only when longer than the text: with a cut head of 100 units, 3 typed keys are
        // settled here, but 100 need the full caption.
        if (!start.cut || start.text.size() > text.size()) {
            return start.text.startsWith(text, Qt::CaseInsensitive);
        }
    }
    return data(index, Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive);
}

std::ptrdiff_t StructureModel::firstEntryOf(const QModelIndex& section) const {
    if (!section.isValid() || section.internalId() != 0) {
        return -1;
    }
    const Section& rows = sections_[static_cast<std::size_t>(section.row())];
    // findCaption points straight into the initials, so the whole run must lie inside them. First
    // 5 with 10 entries needs 15 initials; with 14 the answer is -1 and the search goes row by
    // row.
    if (rows.entries == 0 || rows.first < 0 ||
        static_cast<std::size_t>(rows.first) + static_cast<std::size_t>(rows.entries) >
            initials_.size()) {
        return -1;
    }
    return rows.first;
}

int StructureModel::findCaption(const QModelIndex& parent, int from, const QString& text) const {
    const int rows = rowCount(parent);
    // This also turns away a parent without rows, which keeps the modulo below from dividing by
    // zero.
    if (from < 0 || from >= rows) {
        return -1;
    }
    // An empty text has no first character to look up, so it takes the slow path, where the row at
    // from matches at once.
    const std::ptrdiff_t first = text.isEmpty() ? -1 : firstEntryOf(parent);
    if (first < 0) {
        // Row by row, as match() goes.
        for (int i = 0; i < rows; ++i) {
            const int row = (from + i) % rows;
            if (rowCaptionStartsWith(index(row, 0, parent), text)) {
                return row;
            }
        }
        return -1;
    }
    // The entries whose initial is the text's, compared with their captions
    // in the index; a match is the row's only if the caption it shows agrees.
    // Their names lie far apart in the file: a few candidates at a time are
    // asked for at once, so that the waits for memory overlap.
    const char16_t* const initials = initials_.data() + first;
    const char16_t initial = CaptionInitials::fold(text.front().unicode());
    constexpr int kBatch = 16;
    std::array<int, kBatch> batch{};
    // Two plain runs replace the wrap-around: with 5 rows and from 3, rows 3 and 4 are scanned,
    // then 0 to 2.
    for (const auto& [begin, end] : {std::pair{from, rows}, std::pair{0, from}}) {
        const char16_t* const stop = initials + end;
        const char16_t* at = findInitial(initials + begin, stop, initial);
        while (at != stop) {
            int count = 0;
            // When the batch is full, at already stands on the next candidate, so the following
            // round resumes there without skipping or repeating one.
            for (; count < kBatch && at != stop; at = findInitial(at + 1, stop, initial)) {
                batch[static_cast<std::size_t>(count++)] = static_cast<int>(at - initials);
            }
            for (int i = 0; i < count; ++i) {
                const auto entry =
                    static_cast<std::size_t>(first + batch[static_cast<std::size_t>(i)]);
                __builtin_prefetch(index_->nameElement(entry)->rawTextData());
            }
            // Candidates are checked in the order they were found, so batching does not change
            // which match comes first.
            for (int i = 0; i < count; ++i) {
                const int row = batch[static_cast<std::size_t>(i)];
                const auto entry = static_cast<std::size_t>(first + row);
                if (captionStartsWith(initials_.caption(*index_, entry), text) &&
                    rowCaptionStartsWith(index(row, 0, parent), text)) {
                    return row;
                }
            }
        }
    }
    return -1;
}

QModelIndex StructureModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(sections_.size()) ? createIndex(row, 0, quintptr{0})
                                                        : QModelIndex();
    }
    if (parent.internalId() != 0) {
        return {}; // entries have no children
    }
    const Section& section = sections_[static_cast<std::size_t>(parent.row())];
    if (row >= section.entries) {
        return {};
    }
    // Row 2 under section 1 gets id 2; parent() subtracts one and returns section row 1. The added
    // one keeps entries of section 0 distinct from section rows.
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex StructureModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) {
        return {};
    }
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int StructureModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(sections_.size());
    }
    if (parent.internalId() != 0) {
        return 0;
    }
    return sections_[static_cast<std::size_t>(parent.row())].entries;
}

int StructureModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

QVariant StructureModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const std::int32_t value = payloadOf(index);
    if (role == PayloadRole) {
        return value;
    }
    if (index.internalId() == 0) {
        const QString caption =
            sectionCaption(sections_[static_cast<std::size_t>(index.row())].list);
        if (role == Qt::DisplayRole) {
            return caption;
        }
        if (role == CaptionHead::Role) {
            return QVariant::fromValue(captionHead(caption));
        }
        if (role == Qt::AccessibleDescriptionRole) {
            return QStringLiteral("Level 1");
        }
        return {};
    }
    // What a row shows, hints and tells screen readers is bounded: a name
    // may be millions of characters long. Only the display role, what the
    // caption is, gives it whole.
    if (role == Qt::DisplayRole) {
        return entryCaption(value);
    }
    if (role == Qt::AccessibleDescriptionRole) {
        // Qt's tree hands screen readers its rows as one flat list, with no
        // level or parent of their own: the description tells them.
        const FileList list = sections_[static_cast<std::size_t>(index.internalId() - 1)].list;
        return QStringLiteral("Level 2, in ") + sectionCaption(list);
    }
    if (role == CaptionHead::Role) {
        return QVariant::fromValue(captionHead(entryCaptionBytes(value)));
    }
    if (role == Qt::AccessibleTextRole) {
        return accessibleCaption(entryCaptionBytes(value));
    }
    if (role == Qt::ToolTipRole) {
        const FileList list = sections_[static_cast<std::size_t>(index.internalId() - 1)].list;
        QString tip = sectionCaption(list) + QStringLiteral(": ");
        // A payload outside the index leaves the tip at the section's caption and the colon.
        if (isEntry(value)) {
            tip += isolatedName(index_->name(static_cast<std::size_t>(value)));
        }
        return tip;
    }
    return {};
}

bool StructureModel::isEntry(std::int32_t payload) const {
    return index_ && payload >= 0 && static_cast<std::size_t>(payload) < index_->size();
}

// Expects a valid index of this model and does not check it. The sum cannot overflow, because
// appendEntries refuses runs that pass the 32-bit limit.
std::int32_t StructureModel::payloadOf(const QModelIndex& index) const {
    if (index.internalId() == 0) {
        return sections_[static_cast<std::size_t>(index.row())].payload;
    }
    return sections_[static_cast<std::size_t>(index.internalId() - 1)].first + index.row();
}

QVariant StructureModel::headerData(int /*section*/, Qt::Orientation /*orientation*/,
                                    int role) const {
    return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
}

Qt::ItemFlags StructureModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // This must agree with rowCount() and index(), which give entries no children: a view may skip
    // asking for them on the strength of this flag.
    if (index.internalId() != 0) {
        flags |= Qt::ItemNeverHasChildren;
    }
    return flags;
}

} // namespace yrt
