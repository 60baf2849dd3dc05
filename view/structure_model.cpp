#include "structure_model.h"

#include "project_index.h"

#include <limits>

namespace yrt {

StructureModel::StructureModel(QObject* parent) : QAbstractItemModel(parent) {}

StructureModel::~StructureModel() = default;

void StructureModel::clear() {
    beginResetModel();
    sections_.clear();
    index_.reset();
    endResetModel();
}

void StructureModel::setProjectIndex(std::shared_ptr<const ProjectIndex> index) {
    if (!sections_.empty()) {
        clear(); // no row may stand for an entry of another index
    }
    index_ = std::move(index);
}

QModelIndex StructureModel::addSection(std::int32_t payload) {
    const int row = static_cast<int>(sections_.size());
    beginInsertRows({}, row, row);
    sections_.push_back({payload, {}});
    endInsertRows();
    return index(row, 0, {});
}

void StructureModel::appendEntries(const QModelIndex& section, std::int32_t first,
                                   std::int32_t count) {
    if (count <= 0 || !section.isValid() || section.internalId() != 0) {
        return;
    }
    Section& target = sections_[static_cast<std::size_t>(section.row())];
    const int row = target.entries;
    if (row == 0) {
        target.first = first;
    }
    // Every payload must stay a signed 32-bit number.
    if (static_cast<long long>(target.first) + row + count - 1 >
        std::numeric_limits<std::int32_t>::max()) {
        return;
    }
    beginInsertRows(section, row, row + count - 1);
    target.entries += count;
    endInsertRows();
}

std::int32_t StructureModel::payload(const QModelIndex& index) {
    return index.isValid() ? index.data(PayloadRole).toInt() : 0;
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
    const ProjectIndex* entries = index_.get();
    if (role == Qt::DisplayRole && caption_) {
        return caption_(entries, value);
    }
    if (role == Qt::ToolTipRole && index.internalId() != 0 && caption_) {
        const std::int32_t section =
            sections_[static_cast<std::size_t>(index.internalId() - 1)].payload;
        return caption_(entries, section) + QStringLiteral(": ") +
               (name_ ? name_(entries, value) : caption_(entries, value));
    }
    return {};
}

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
    if (index.internalId() != 0) {
        flags |= Qt::ItemNeverHasChildren;
    }
    return flags;
}

} // namespace yrt
