#pragma once
// The gold store's free-gold rows: the offer wall and the rewarded video, each opened by the
// store's selection of its row.
#include <memory>

#include "game/ui/QVTableView.h"

class XKLabel;

class QVOfferWallCell : public QVTableViewCell {
    PLATFORM_CLASS(QVOfferWallCell)
public:
    static constexpr const char* kIdentifier = "OfferWallCell";
    static std::shared_ptr<QVOfferWallCell> create();
    using QVTableViewCell::QVTableViewCell;

    void didTapFreeGoldButton();

    std::shared_ptr<XKLabel> packageNameLabel;
};

class QVWatchVideoCell : public QVTableViewCell {
    PLATFORM_CLASS(QVWatchVideoCell)
public:
    static constexpr const char* kIdentifier = "WatchVideoCell";
    static std::shared_ptr<QVWatchVideoCell> create();
    using QVTableViewCell::QVTableViewCell;

    void didTapFreeGoldButton();

    std::shared_ptr<XKLabel> packageNameLabel;
};

void qvRegisterAdsCells();
