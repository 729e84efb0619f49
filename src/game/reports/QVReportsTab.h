#pragma once
// The sortable tab of the reports menu: four column buttons (action, from, to, time) choose the
// sorting field, a second tap on the same one turns the direction. Each button shows image 0 when
// it sorts ascending, 1 descending and 2 when it is not the field. Subclasses re-sort in
// sortingOrderChanged.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/ui/XKView.h"

class QVMultiImageButton;

class QVReportsTab : public XKViewController {
    PLATFORM_CLASS(QVReportsTab)
public:
    static std::shared_ptr<QVReportsTab> create() { return platform::makeObject<QVReportsTab>(); }

    enum SortingField : std::int32_t { kSortByAction = 1, kSortByFrom = 2, kSortByTo = 3, kSortByTime = 4 };

    void didTapActionButton() { didChangeSortingField(kSortByAction); }
    void didTapFromButton() { didChangeSortingField(kSortByFrom); }
    void didTapToButton() { didChangeSortingField(kSortByTo); }
    void didTapTimeRemainingButton() { didChangeSortingField(kSortByTime); }
    // The same field again turns the direction; another field sorts ascending.
    void didChangeSortingField(std::int32_t field);
    void updateSortingUI();
    virtual void sortingOrderChanged() {}

    std::int32_t sortingField() const { return sortingField_; }
    bool sortingDescending() const { return sortingDescending_; }
    // A three-way result in the chosen direction: descending turns every unequal pair round.
    int directed(int comparison) const { return sortingDescending_ ? -comparison : comparison; }

    // Sorts by a three-way comparison; entries that compare equal keep their order.
    template <class T, class Compare>
    static void sortStably(std::vector<T>& list, Compare compare) {
        std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) { return compare(a, b) < 0; });
    }
    // -1, 0 or 1; NaN counts as equal to everything, so it never breaks the order.
    static int compareNumbers(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }

    std::shared_ptr<QVMultiImageButton> actionButton, fromButton, toButton, timeButton;

protected:
    void viewDidLoad() override;

private:
    std::int32_t sortingField_ = kSortByTime;
    bool sortingDescending_ = false;
};
