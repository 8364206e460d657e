#pragma once

#include <QAbstractListModel>
#include <QList>

class Model;
struct Person;

// The rows of the people list: positions in the published people list, in the list's order. The
// rows hold no person of their own; the delegate paints each from the model's result.
class PeopleRows : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1 };

    explicit PeopleRows(const Model& model, QObject* parent = nullptr);

    void setPositions(QList<qsizetype> positions);
    const QList<qsizetype>& positions() const { return positions_; }
    qsizetype position(int row) const { return positions_[row]; }
    const Person& person(int row) const;
    // Row of a person id, or -1.
    int row(const QString& id) const;
    // The rows changed look (marks), not order.
    void repaintAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    const Model& model_;
    QList<qsizetype> positions_;
    QList<int> rowOf_; // by position in the people list; -1 when not listed
};
