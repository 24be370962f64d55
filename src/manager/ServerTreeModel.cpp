/*
 * Keeps a tree of Nodes over the catalogue's JsonValues. groups_ owns the group nodes, each group
 * owns its server nodes, byId_ finds any node by id, and list_ (FList) holds the server ids with
 * their trimmed server texts. reload rebuilds all three from the catalogue root, giving back the
 * ids and statuses that a Memory from remember recorded. The edit steps (insertValue, adoptValue,
 * addRow, removeRow, renameGroup, setRecord) change nodes, catalogue and FList together. Between
 * beginChange and the outermost endChange each step also logs a closure that undoChange runs,
 * newest first. Every Node's row must equal its index among its siblings, because indexes are
 * built from it.
 */
#include "ServerTreeModel.h"

#include "JsonValue.h"
#include "JsonWriter.h"
#include "StatusTexts.h"
#include "TrimBlanks.h"

#include <algorithm>

// One row. value points into the catalogue and is not owned; children are owned; searchText is a
// cached copy that must be refreshed whenever value's texts change.
struct ServerTreeModel::Node {
    Id id = 0;
    JsonValue* value = nullptr;
    Node* parent = nullptr; // none for a group row
    // createIndex takes this number, so renumber must run after every insert, erase or reorder of
    // the siblings.
    int row = 0;            // position among its siblings
    std::vector<std::unique_ptr<Node>> children;
    ServerStatus status = ServerStatus::Unknown;
    QString searchText;
};

namespace {

QString text8(const std::string& text) {
    return QString::fromStdString(text);
}

// Resets row for the nodes from position from onward. Inserting at 2 among five nodes shifts nodes
// 2 to 5, so callers pass the first position whose index moved.
template <typename Nodes> void renumber(Nodes& nodes, std::size_t from) {
    for (std::size_t i = from; i < nodes.size(); ++i)
        nodes[i]->row = static_cast<int>(i);
}

// The group name, a newline, then the record's written text. Two identical records in one group
// give the same key, which is why Memory keeps a vector of ids per key.
std::string recordKey(const std::string& group, const JsonValue& record) {
    std::string key = group;
    key += '\n';
    JsonWriter::append(key, record, 0);
    return key;
}

// searchText returns this by reference for rows that do not exist, so it must outlive every call.
const QString kNoText;

// The first of what is remembered under key, taken out so that no other row gets it too; a
// value-initialised T when there is none.
template <typename T>
T takeFirst(std::unordered_map<std::string, std::vector<T>>& map, const std::string& key) {
    // Handed out from the front, so duplicates come back in the order remember pushed them, which
    // is row order.
    const auto found = map.find(key);
    if (found == map.end() || found->second.empty())
        return T();
    T taken = found->second.front();
    found->second.erase(found->second.begin());
    return taken;
}

} // namespace

ServerTreeModel::ServerTreeModel(ServerList& list, QObject* parent)
    : QAbstractItemModel(parent), list_(list) {}

ServerTreeModel::~ServerTreeModel() = default;

// ---------------------------------------------------------------------------------------------
// The item model

ServerTreeModel::Node* ServerTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex ServerTreeModel::indexOfNode(const Node* node, int column) const {
    return node ? createIndex(node->row, column, const_cast<Node*>(node)) : QModelIndex();
}

std::vector<std::unique_ptr<ServerTreeModel::Node>>& ServerTreeModel::siblingsOf(const Node* node) {
    return node->parent ? node->parent->children : groups_;
}

QModelIndex ServerTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Rejects a bad column or a negative row before looking at the parent.
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    const Node* parentNode = nodeOf(parent);
    // Only two levels: a server node has a parent and never has children.
    if (parentNode && parentNode->parent)
        return {}; // servers have no children
    const auto& nodes = parentNode ? parentNode->children : groups_;
    if (row >= static_cast<int>(nodes.size()))
        return {};
    return createIndex(row, column, nodes[static_cast<std::size_t>(row)].get());
}

QModelIndex ServerTreeModel::parent(const QModelIndex& child) const {
    const Node* node = nodeOf(child);
    // A group's parent is null, and indexOfNode(nullptr) is the invalid root index.
    return node ? indexOfNode(node->parent) : QModelIndex();
}

int ServerTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(groups_.size());
    // Children hang only off column 0 of a group.
    if (parent.column() != 0)
        return 0;
    const Node* node = nodeOf(parent);
    // parent is valid here, so nodeOf cannot return null.
    return node->parent ? 0 : static_cast<int>(node->children.size());
}

int ServerTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant ServerTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // A group shows its name only in GroupColumn. A server falls to the default branch there
        // and shows nothing.
        if (!node->parent)
            return index.column() == GroupColumn ? text8(node->value->name()) : QString();
        switch (index.column()) {
        case ServerColumn:
            return text8(node->value->memberText("server"));
        case UserColumn:
            return text8(node->value->memberText("user"));
        case StatusColumn:
            return statusText(node->status);
        case DescriptionColumn:
            return text8(node->value->memberText("description"));
        default:
            return QString();
        }
    case IdRole:
        // Ids travel as qulonglong inside the QVariant.
        return QVariant::fromValue(qulonglong(node->id));
    case StatusRole:
        return int(node->status);
    default:
        return {};
    }
}

QVariant ServerTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // One caption per column, in the order of the Column enum.
    static const char* const captions[ColumnCount] = {"组", "服务器", "用户名", "状态", "备注"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromUtf8(captions[section]);
}

Qt::ItemFlags ServerTreeModel::flags(const QModelIndex& index) const {
    // The invalid index, the space below the rows, accepts drops as well.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // No editing in place; the drag itself is the tree's own.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void ServerTreeModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    // Persistent indexes (selection, current row) are saved as node and column before the nodes
    // move, then rebuilt from the nodes' new rows, so they follow their rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<const Node*, int>> kept;
    kept.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        kept.emplace_back(nodeOf(index), index.column());

    // Sorts one sibling vector by the cell text of column. Sorting by ServerColumn gives every
    // group the empty text, and the stable sort keeps the groups as they were. Sorting by
    // GroupColumn does the same for the servers inside each group.
    const auto sortLevel = [&](std::vector<std::unique_ptr<Node>>& nodes) {
        // The texts are read once, not at every comparison.
        std::vector<std::pair<QString, std::unique_ptr<Node>>> keyed;
        keyed.reserve(nodes.size());
        for (auto& node : nodes)
            keyed.emplace_back(data(indexOfNode(node.get(), column)).toString(), std::move(node));
        std::stable_sort(keyed.begin(), keyed.end(), [order](const auto& a, const auto& b) {
            // QString's operator< compares code units, so "b" sorts after "Z".
            return order == Qt::AscendingOrder ? a.first < b.first : b.first < a.first;
        });
        // Each node is moved back in order of keyed, which refills the slots emptied by the moves
        // into keyed.
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i] = std::move(keyed[i].second);
        renumber(nodes, 0);
    };
    sortLevel(groups_);
    for (auto& group : groups_)
        sortLevel(group->children);

    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& [node, col] : kept)
        after.append(indexOfNode(node, col));
    // Tells Qt the new rows before layoutChanged; without it, views would keep pointing at the old
    // positions.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------------------------------------
// Lookups

bool ServerTreeModel::isGroup(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node && !node->parent;
}

bool ServerTreeModel::isServer(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node && node->parent;
}

ServerTreeModel::Id ServerTreeModel::idOf(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    // nextId_ starts at 1, so 0 never names a row.
    return node ? node->id : 0;
}

QModelIndex ServerTreeModel::indexOf(Id id, int column) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? QModelIndex() : indexOfNode(found->second, column);
}

JsonValue* ServerTreeModel::valueOf(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->value : nullptr;
}

QString ServerTreeModel::groupName(const QModelIndex& group) const {
    const Node* node = nodeOf(group);
    return node ? text8(node->value->name()) : QString();
}

ServerStatus ServerTreeModel::status(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->status : ServerStatus::Unknown;
}

QModelIndex ServerTreeModel::findGroup(const QString& name) const {
    // Compared as std::string bytes: an exact, case-sensitive match.
    const std::string wanted = name.toStdString();
    for (const auto& group : groups_)
        if (group->value->name() == wanted)
            return indexOfNode(group.get());
    return {};
}

// Follows the rows, so after a sort this order can differ from the catalogue's own order.
Catalogue::Order ServerTreeModel::order() const {
    Catalogue::Order order;
    order.reserve(groups_.size());
    for (const auto& group : groups_) {
        std::vector<const JsonValue*> records;
        records.reserve(group->children.size());
        for (const auto& server : group->children)
            records.push_back(server->value);
        order.emplace_back(group->value, std::move(records));
    }
    return order;
}

// Reads by row and parent without building an index. Out of range gives the empty kNoText.
const QString& ServerTreeModel::searchText(int row, const QModelIndex& parent) const {
    const Node* parentNode = nodeOf(parent);
    const auto& nodes = parentNode ? parentNode->children : groups_;
    if (row < 0 || row >= static_cast<int>(nodes.size()))
        return kNoText;
    return nodes[static_cast<std::size_t>(row)]->searchText;
}

void ServerTreeModel::refreshSearchText(Node& node) const {
    const JsonValue& value = *node.value;
    if (!node.parent) {
        node.searchText = text8(value.name()).toCaseFolded();
        return;
    }
    // Joins server, user, domain and description with newlines. An empty domain still leaves its
    // line, as in "host\nuser\n\nnote".
    std::string text = value.memberText("server");
    for (const char* member : {"user", "domain", "description"}) {
        text += '\n';
        text += value.memberText(member);
    }
    node.searchText = text8(text).toCaseFolded();
}

// ---------------------------------------------------------------------------------------------
// Filling and status

std::unique_ptr<ServerTreeModel::Node> ServerTreeModel::makeNode(JsonValue* value, Node* parent,
                                                                 Id id, ServerStatus status) {
    auto node = std::make_unique<Node>();
    node->id = id;
    node->value = value;
    node->parent = parent;
    node->status = status;
    if (parent) {
        // The row's texts are read with the path-forcing lookup: a record without one of these
        // members gains it, empty.
        value->forcePath("server");
        value->forcePath("user");
        value->forcePath("description");
    }
    // Runs for group rows too, which only fold their name.
    refreshSearchText(*node);
    return node;
}

ServerTreeModel::Memory ServerTreeModel::remember() const {
    Memory memory;
    for (const auto& group : groups_) {
        // Ids are pushed in row order. Two groups both named "A" get their own ids back in the
        // same order on reload.
        memory.groups[group->value->name()].push_back(group->id);
        for (const auto& server : group->children)
            memory.servers[recordKey(group->value->name(), *server->value)].emplace_back(
                server->id, server->status);
    }
    return memory;
}

void ServerTreeModel::reload(JsonValue& root, const Memory& previous) {
    // Not logged: a reload drops every row and FList entry and cannot be undone. Rows come back in
    // catalogue order, so an earlier sort is lost.
    beginResetModel();
    groups_.clear();
    byId_.clear();
    list_.clear();
    // A copy, because takeFirst consumes entries, and previous is const.
    Memory unused = previous; // each remembered row is given to one new row at most
    for (const auto& array : root.children()) {
        const Id groupId = takeFirst(unused.groups, array->name());
        auto group =
            makeNode(array.get(), nullptr, groupId ? groupId : nextId_++, ServerStatus::Unknown);
        group->row = static_cast<int>(groups_.size());
        byId_[group->id] = group.get();
        for (const auto& record : array->children()) {
            std::pair<Id, ServerStatus> kept{0, ServerStatus::Unknown};
            // The node is made before the key is computed, so makeNode has already forced the
            // record's members, as it had for the rows whose keys remember recorded.
            auto server = makeNode(record.get(), group.get(), 0, ServerStatus::Unknown);
            // The lookup is skipped when nothing was remembered, so kept keeps id 0 and Unknown.
            if (!unused.servers.empty())
                kept = takeFirst(unused.servers, recordKey(array->name(), *record));
            server->id = kept.first ? kept.first : nextId_++;
            server->status = kept.second;
            server->row = static_cast<int>(group->children.size());
            byId_[server->id] = server.get();
            // FList gets the ids in catalogue order, each with its trimmed server text.
            list_.append(server->id, trimBlanks(record->memberText("server")));
            group->children.push_back(std::move(server));
        }
        groups_.push_back(std::move(group));
    }
    endResetModel();
}

void ServerTreeModel::emitRowChanged(const Node* node) {
    // The colour of every cell follows the status, so the whole row is drawn anew.
    emit dataChanged(indexOfNode(node, 0), indexOfNode(node, ColumnCount - 1));
}

void ServerTreeModel::setStatus(Id id, ServerStatus status) {
    const auto found = byId_.find(id);
    // Ignores ids whose row is gone, and group rows, which have no status.
    if (found == byId_.end() || !found->second->parent)
        return;
    found->second->status = status;
    emitRowChanged(found->second);
}

// ---------------------------------------------------------------------------------------------
// Changes

void ServerTreeModel::beginChange() {
    // Changes nest: only the outermost endChange ends the change.
    ++depth_;
}

void ServerTreeModel::endChange() {
    // Closing the outermost change drops the log, and with it any values that removeRow kept
    // aside. An endChange at depth 0 is ignored.
    if (depth_ > 0 && --depth_ == 0)
        undo_.clear();
}

void ServerTreeModel::undoChange() {
    // Steps are taken back newest first, so each finds the state it was made in.
    while (!undo_.empty()) {
        const std::function<void()> undo = std::move(undo_.back());
        undo_.pop_back();
        undo();
    }
    // Resets the depth to 0 however deep the nesting was: undoing ends the change.
    depth_ = 0;
}

void ServerTreeModel::logUndo(std::function<void()> undo) {
    // Outside a change, steps are still carried out but are not logged, so they cannot be taken
    // back.
    if (depth_ > 0)
        undo_.push_back(std::move(undo));
}

JsonValue* ServerTreeModel::insertValue(JsonValue& parent, std::unique_ptr<JsonValue> value,
                                        int position) {
    JsonValue* inserted = parent.insert(position, std::move(value));
    // The closure keeps the parent by reference, so the parent must still exist when the change is
    // undone.
    logUndo([&parent, inserted] { parent.remove(inserted); });
    return inserted;
}

// Logs only the removal, because the value is already in the catalogue.
void ServerTreeModel::adoptValue(JsonValue* value) {
    JsonValue* parent = value->parent();
    logUndo([parent, value] { parent->remove(value); });
}

QModelIndex ServerTreeModel::addRow(const QModelIndex& parent, JsonValue* value, int row,
                                    ServerStatus status) {
    Node* parentNode = nodeOf(parent);
    auto& siblings = parentNode ? parentNode->children : groups_;
    // A negative row or one past the end appends: row 7 with 3 siblings goes in at 3.
    const int at = row < 0 || row > static_cast<int>(siblings.size()) ? int(siblings.size()) : row;
    // A group row is always Unknown, whatever status says.
    auto node = makeNode(value, parentNode, nextId_++, parentNode ? status : ServerStatus::Unknown);
    Node* added = node.get();
    beginInsertRows(indexOfNode(parentNode), at, at);
    siblings.insert(siblings.begin() + at, std::move(node));
    renumber(siblings, static_cast<std::size_t>(at));
    byId_[added->id] = added;
    // Only server rows enter FList, appended at the end, so FList follows creation order, not row
    // order.
    if (parentNode)
        list_.append(added->id, trimBlanks(value->memberText("server")));
    endInsertRows();
    // Reads added->row when the undo runs rather than using at, so the right row is removed even
    // after a sort moved it. Only the row is taken out; its value stays in the catalogue.
    logUndo([this, added] {
        auto& nodes = siblingsOf(added);
        const int at = added->row;
        beginRemoveRows(indexOfNode(added->parent), at, at);
        byId_.erase(added->id);
        list_.remove(added->id);
        nodes.erase(nodes.begin() + at);
        renumber(nodes, static_cast<std::size_t>(at));
        endRemoveRows();
    });
    return indexOfNode(added);
}

void ServerTreeModel::removeRow(const QModelIndex& index) {
    Node* node = nodeOf(index);
    if (!node)
        return;
    // The servers go last first, each as its own logged step. Undo then puts the group back first
    // and its servers after it, in their order.
    while (!node->children.empty())
        removeRow(indexOfNode(node->children.back().get()));

    // Out of the catalogue, kept aside until the change is over.
    struct Taken {
        std::unique_ptr<JsonValue> value;
        std::unique_ptr<Node> node;
    };
    // A shared_ptr, because the undo closure must be copyable into std::function while owning
    // move-only members.
    auto taken = std::make_shared<Taken>();
    JsonValue* holder = node->value->parent();
    const int position = node->value->indexInParent();
    // The detached value lives on in taken until the undo or the end of the change.
    taken->value = holder->detach(position);

    Node* parentNode = node->parent;
    auto& siblings = siblingsOf(node);
    const int row = node->row;
    // The FList position and server text are kept so that the undo puts the id back where it was.
    // Both are -1 and empty for a group.
    const int listIndex = parentNode ? list_.indexOf(node->id) : -1;
    const std::string server = parentNode ? trimBlanks(taken->value->memberText("server")) : "";
    beginRemoveRows(indexOfNode(parentNode), row, row);
    byId_.erase(node->id);
    if (parentNode)
        list_.remove(node->id);
    // The node is moved out of the vector before its slot is erased, so it is not destroyed.
    taken->node = std::move(siblings[static_cast<std::size_t>(row)]);
    siblings.erase(siblings.begin() + row);
    renumber(siblings, static_cast<std::size_t>(row));
    endRemoveRows();

    // Puts back the value, then the row, then the byId_ and FList entries, the reverse of the
    // removal.
    logUndo([this, taken, holder, position, parentNode, row, listIndex, server] {
        auto& nodes = parentNode ? parentNode->children : groups_;
        Node* back = taken->node.get();
        holder->insert(position, std::move(taken->value));
        beginInsertRows(indexOfNode(parentNode), row, row);
        nodes.insert(nodes.begin() + row, std::move(taken->node));
        renumber(nodes, static_cast<std::size_t>(row));
        byId_[back->id] = back;
        if (parentNode)
            list_.insert(listIndex, back->id, server);
        endInsertRows();
    });
}

void ServerTreeModel::renameGroup(const QModelIndex& group, const std::string& name) {
    Node* node = nodeOf(group);
    if (!node || node->parent)
        return;
    const std::string old = node->value->name();
    node->value->setName(name); // refused when another group has the name: nothing changed
    refreshSearchText(*node);
    emitRowChanged(node);
    // Captures the old name by value, because node->value holds the new one by then.
    logUndo([this, node, old] {
        try {
            node->value->setName(old);
        } catch (const JsonError&) {
            // Another group carries the old name too (an import can make two): the array is
            // made anew under its old name, its records moved over unchanged.
            JsonValue* holder = node->value->parent();
            const int position = node->value->indexInParent();
            std::unique_ptr<JsonValue> renamed = holder->detach(position);
            auto restored = std::make_unique<JsonValue>(old);
            restored->setKind(renamed->kind());
            while (renamed->count() > 0)
                renamed->at(0)->moveTo(restored.get(), -1);
            // node->value is rebound to the new array, because the old one is destroyed along with
            // renamed.
            node->value = holder->insert(position, std::move(restored));
        }
        refreshSearchText(*node);
        emitRowChanged(node);
    });
}

void ServerTreeModel::setRecord(const QModelIndex& server, const JsonValue& contents) {
    Node* node = nodeOf(server);
    if (!node || !node->parent)
        return;
    // Empties and refills the same record object, so node->value and the row's id stay valid.
    const auto replaceMembers = [](JsonValue& record, const JsonValue& from) {
        while (record.count() > 0)
            record.removeAt(0);
        for (const auto& member : from.children())
            record.add(member->copy());
    };
    // Copies the old contents before replacing them. The shared_ptr lets the undo closure hold the
    // copy.
    std::shared_ptr<JsonValue> before(node->value->copy());
    const ServerStatus oldStatus = node->status;
    replaceMembers(*node->value, contents);
    // The new contents have not been probed, so the status is cleared and FList gets the new
    // server text.
    node->status = ServerStatus::Unknown;
    list_.setServer(node->id, trimBlanks(node->value->memberText("server")));
    refreshSearchText(*node);
    emitRowChanged(node);
    // Puts back the old members, the old status and the old server text in FList.
    logUndo([this, node, before, oldStatus, replaceMembers] {
        replaceMembers(*node->value, *before);
        node->status = oldStatus;
        list_.setServer(node->id, trimBlanks(node->value->memberText("server")));
        refreshSearchText(*node);
        emitRowChanged(node);
    });
}
