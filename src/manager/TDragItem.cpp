#include "TDragItem.h"

TDragItem::TDragItem(JsonValue* aData, QTreeWidgetItem* aDragNode, int aIndex)
    : fData(aData), FDragNode(aDragNode), fIndex(aIndex) {}
