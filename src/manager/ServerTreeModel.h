#pragma once

#include "Catalogue.h"
#include "ServerList.h"
#include "ServerStatus.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The rows of the server tree over the catalogue: group rows at the top level, each bound to
// its group array, and server rows under them, each bound to its record. Every row carries an
// id that stays with it for its life; the servers' ids, in the order their rows were made, are
// FList, which the status monitor walks. Rows, catalogue and FList change only through the
// steps below, so that they never disagree; while a change is open every step is logged, and a
// change that could not be saved is taken back step by step.
class ServerTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using Id = ServerList::Id;
    enum Column {
        GroupColumn,
        ServerColumn,
        UserColumn,
        StatusColumn,
        DescriptionColumn,
        ColumnCount
    };
    enum Role { IdRole = Qt::UserRole + 1, StatusRole };

    // list: FList, kept by the model from now on.
    explicit ServerTreeModel(ServerList& list, QObject* parent = nullptr);
    ~ServerTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Orders the groups, and the servers within each group, by the column's text (stable, case
    // sensitive). Only the rows move: the catalogue and FList keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    bool isGroup(const QModelIndex& index) const;
    bool isServer(const QModelIndex& index) const;
    Id idOf(const QModelIndex& index) const;            // 0 for no row
    QModelIndex indexOf(Id id, int column = 0) const;   // invalid once the row is gone
    JsonValue* valueOf(const QModelIndex& index) const; // the group array or the record
    QString groupName(const QModelIndex& group) const;
    ServerStatus status(const QModelIndex& index) const;
    // The first group row, in row order, with exactly that name.
    QModelIndex findGroup(const QString& name) const;
    // The groups and their records in row order, as the sorted catalogue is written.
    Catalogue::Order order() const;
    // What the find box looks in, case-folded: a group's name; a server's server, user, domain
    // and description, one per line.
    const QString& searchText(int row, const QModelIndex& parent) const;

    // What identifies the rows of the moment beyond their values' lives: a group by its name,
    // a server by its group's name and its record's text.
    struct Memory {
        std::unordered_map<std::string, std::vector<Id>> groups;
        std::unordered_map<std::string, std::vector<std::pair<Id, ServerStatus>>> servers;
    };
    Memory remember() const;
    // Rows for the whole catalogue root, made anew, FList with them. Rows that match a row of
    // previous keep its id and status (a catalogue read again from the file); the others are
    // new. Not a change: nothing is logged.
    void reload(JsonValue& root, const Memory& previous = {});

    // A row is given a status by the monitor; the whole row is drawn anew.
    void setStatus(Id id, ServerStatus status);

    // The steps of a change. Each keeps rows, catalogue and FList in step and, while a change
    // is open, logs how it is taken back.
    void beginChange();
    bool changing() const { return depth_ > 0; }
    void endChange();  // keeps the steps
    void undoChange(); // takes the steps back, newest first
    // Puts value into the catalogue under parent at position (-1: at the end).
    JsonValue* insertValue(JsonValue& parent, std::unique_ptr<JsonValue> value, int position = -1);
    // A value that an operation on the catalogue itself has just put in (an import appends its
    // groups and records): taken out again with the change.
    void adoptValue(JsonValue* value);
    // A row bound to value, which is in the catalogue already: a group row when parent is
    // invalid, else a server row under the group row parent, at row (-1: last). A server row
    // reads its record's server, user and description with the path-forcing lookup.
    QModelIndex addRow(const QModelIndex& parent, JsonValue* value, int row = -1,
                       ServerStatus status = ServerStatus::Unknown);
    // Takes a row and its value out of the tree and the catalogue (a group's servers first).
    void removeRow(const QModelIndex& index);
    // Names a group row's array anew.
    void renameGroup(const QModelIndex& group, const std::string& name);
    // Gives the server row's record the members of contents (copies, in their order); the row
    // shows them with no status until the next probe.
    void setRecord(const QModelIndex& server, const JsonValue& contents);

private:
    struct Node;

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node, int column = 0) const;
    std::vector<std::unique_ptr<Node>>& siblingsOf(const Node* node);
    std::unique_ptr<Node> makeNode(JsonValue* value, Node* parent, Id id, ServerStatus status);
    void refreshSearchText(Node& node) const;
    void emitRowChanged(const Node* node);
    void logUndo(std::function<void()> undo);

    ServerList& list_;
    std::vector<std::unique_ptr<Node>> groups_;
    std::unordered_map<Id, Node*> byId_;
    Id nextId_ = 1;
    int depth_ = 0;
    std::vector<std::function<void()>> undo_;
};
