/*
 * Gives the list view its rows by looking each one up in the model's current result.
 * setPositions() stores the order and its inverse, so person() goes from row to person and row()
 * from id to row without a search through the list. The positions belong to one result, so a new
 * load needs new positions before its rows are read.
 */
#include "state/peoplerows.h"

#include "state/model.h"

#include <algorithm>

PeopleRows::PeopleRows(const Model& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

void PeopleRows::setPositions(QList<qsizetype> positions)
{
    // The same rows (the clock ticked, a mark changed): repainted, not reset, so the view keeps its
    // scroll position and current row.
    if (std::ranges::equal(positions, positions_) && rowOf_.size() == model_.result().people.size()) {
        repaintAll();
        return;
    }
    beginResetModel();
    positions_ = std::move(positions);
    // Sized for all people, not just the listed ones: positions 2, 0 among three people give 1,
    // -1, 0.
    rowOf_.fill(-1, model_.result().people.size());
    for (qsizetype r = 0; r < positions_.size(); ++r)
        rowOf_[positions_[r]] = int(r);
    endResetModel();
}

const Person& PeopleRows::person(int row) const
{
    return model_.result().people[positions_[row]];
}

int PeopleRows::row(const QString& id) const
{
    const qsizetype p = model_.peopleIndex().position(id);
    // The index may know people that rowOf_ does not cover yet, as before the first
    // setPositions().
    return p >= 0 && p < rowOf_.size() ? rowOf_[p] : -1;
}

void PeopleRows::repaintAll()
{
    // An empty list has no last row to name in the signal.
    if (!positions_.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(positions_.size()) - 1));
}

int PeopleRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(positions_.size());
}

QVariant PeopleRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= positions_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return person(index.row()).displayName();
    case IdRole: return person(index.row()).id;
    default: return {};
    }
}
