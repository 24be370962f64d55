#include "ServerRowDelegate.h"

#include "StatusTexts.h"

const QColor ServerRowDelegate::kSelectedText(0, 0, 255);
const QColor ServerRowDelegate::kOfflineText(255, 0, 0);
const QColor ServerRowDelegate::kOnlineText(0, 128, 0);
const QColor ServerRowDelegate::kOtherText(0, 0, 0);

void ServerRowDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.parent().isValid()) {
        option->font.setBold(true);
        return;
    }
    QColor text;
    bool windowBackground = false;
    const QString status = index.siblingAtColumn(kStatusColumn).data().toString();
    if (option->state.testFlag(QStyle::State_Selected)) {
        text = kSelectedText;
    } else if (status == QString::fromUtf8(kOffline)) {
        text = kOfflineText;
    } else if (status == QString::fromUtf8(kOnline)) {
        text = kOnlineText;
        windowBackground = true;
    } else {
        text = kOtherText;
        windowBackground = true;
    }
    option->palette.setColor(QPalette::Text, text);
    option->palette.setColor(QPalette::HighlightedText, text);
    if (windowBackground)
        option->backgroundBrush = option->palette.brush(QPalette::Base);
}
