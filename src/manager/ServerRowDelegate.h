#pragma once

#include <QStyledItemDelegate>

// Colours the rows of the server tree: group rows bold, the selected server blue, an offline
// server red, an online one green, any other black. The same look applies to every cell of a row.
class ServerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static const QColor kSelectedText;
    static const QColor kOfflineText;
    static const QColor kOnlineText;
    static const QColor kOtherText;

    // Public so that the look of a row can be checked without painting.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
