#pragma once

class JsonValue;
class QTreeWidgetItem;

// What a drag of a server row carries: the row's record, the row itself and its position among
// its siblings when the drag started. The drop reads only DragNode.
class TDragItem {
public:
    TDragItem(JsonValue* aData, QTreeWidgetItem* aDragNode, int aIndex);

    JsonValue* Data() const { return fData; }
    QTreeWidgetItem* DragNode() const { return FDragNode; }
    int Index() const { return fIndex; }

private:
    JsonValue* fData;
    QTreeWidgetItem* FDragNode;
    int fIndex;
};
