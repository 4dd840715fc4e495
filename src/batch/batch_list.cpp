/*
 * Keeps the batch list's paths in a vector, one row each. Every change is wrapped in Qt's
 * begin/end insert, remove, reset or dataChanged calls so that attached views stay in step. The
 * single column exists only after addColumn, and rows show each path through ShownPath.
 */
#include "batch/batch_list.h"

#include "files/native_path.h"
#include "shell/ui/qt_text.h"

namespace tessaline {

void BatchListModel::addColumn(const QString& heading) {
    // The flag changes between begin and end, so views see the column count go from 0 to 1.
    beginInsertColumns({}, 0, 0);
    heading_ = heading;
    hasColumn_ = true;
    endInsertColumns();
}

void BatchListModel::addMany(const std::vector<std::u16string>& paths) {
    // An empty batch returns early, since it would give a row range whose last row is before its
    // first. With 3 items and 2 paths, rows 3 to 4 are announced.
    if (paths.empty()) return;
    const int first = static_cast<int>(items_.size());
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    items_.insert(items_.end(), paths.begin(), paths.end());
    endInsertRows();
}

void BatchListModel::setItem(std::size_t index, const std::u16string& path) {
    // A bad index throws from at() before any signal is sent, whereas removeAt ignores one.
    items_.at(index) = path;
    const QModelIndex changed = this->index(static_cast<int>(index));
    emit dataChanged(changed, changed);
}

void BatchListModel::removeAt(std::size_t index) {
    if (index >= items_.size()) return;
    beginRemoveRows({}, static_cast<int>(index), static_cast<int>(index));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    endRemoveRows();
}

void BatchListModel::clear() {
    beginResetModel();
    items_.clear();
    endResetModel();
}

int BatchListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows exist only under the invisible root, never under a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int BatchListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !hasColumn_ ? 0 : 1;
}

QVariant BatchListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= items_.size()) return {};
    if (role == Qt::DisplayRole)  // bytes that are no character shown as \xHH
        return ToQString(ShownPath(items_[static_cast<std::size_t>(index.row())]));
    return {};
}

QVariant BatchListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole && hasColumn_)
        return heading_;
    return {};
}

}  // namespace tessaline
