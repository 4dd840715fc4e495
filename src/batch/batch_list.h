#pragma once

#include <QAbstractListModel>
#include <string>
#include <vector>

#include "shell/path_list.h"

namespace tessaline {

// The items of the batch list: one file path each, in display order; the same path may stand
// more than once. The one column appears when the window adds it.
class BatchListModel : public QAbstractListModel, public PathList {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void addColumn(const QString& heading);

    std::size_t count() const override { return items_.size(); }
    std::u16string item(std::size_t index) const override { return items_.at(index); }
    void add(const std::u16string& path) override { addMany({path}); }
    void addMany(const std::vector<std::u16string>& paths);
    void setItem(std::size_t index, const std::u16string& path);
    void removeAt(std::size_t index);
    void clear();
    const std::vector<std::u16string>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<std::u16string> items_;
    QString heading_;
    bool hasColumn_ = false;
};

}  // namespace tessaline
