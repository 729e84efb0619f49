#pragma once
// Rows of tab-like buttons with one selected index. XKButtonBar marks the selected button by
// disabling it and lays out only its visible buttons; XKSortingButtonBar holds column headers
// (XKSortingButton) whose taps advance a sort direction shown by an arrow and ask the button's
// delegate to sort. Both size themselves to their buttons, which share one bottom edge.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/XKButton.h"

// Lays the buttons out from the left: each as wide as the widest when `fixedWidth`, else its own
// width, never under `minWidth`; `margin` between them. Answers the row's size: 0 x 0 when empty.
CGSize xkLayoutButtonRow(const std::vector<XKButton*>& buttons, bool fixedWidth, float minWidth, float margin);

// What both bars share: the row's settings, the selected index and the layout over the buttons
// `laidOutButtons` answers, after which the selection is applied again.
class XKButtonRowView : public XKView {
    PLATFORM_CLASS(XKButtonRowView)
public:
    explicit XKButtonRowView(const Rect& frame = {}) : XKView(frame) {}
    ~XKButtonRowView() override;

    int selectedIndex() const { return selectedIndex_; }
    virtual void setSelectedIndex(int index) { selectedIndex_ = index; }
    bool hasFixedButtonWidth() const { return hasFixedButtonWidth_; }
    void setHasFixedButtonWidth(bool on);
    float minButtonWidth() const { return minButtonWidth_; }
    void setMinButtonWidth(float width);
    float buttonMargin() const { return buttonMargin_; }
    void setButtonMargin(float margin);
    // Kept for the owner; the bar never calls it.
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<platform::Object>& delegate) { delegate_ = delegate; }

    void layoutSubviews() override;

protected:
    virtual std::vector<XKButton*> laidOutButtons() const { return {}; }
    // Tags the button with its index, adds it and asks for layout; its taps (will-send
    // notifications) select its tag.
    void adoptButton(const std::shared_ptr<XKButton>& button, std::size_t index);
    // Empties the list, takes its buttons off the bar and stops observing them.
    template <class B>
    void releaseButtons(std::vector<std::shared_ptr<B>>& list) {
        const auto buttons = std::exchange(list, {});
        for (const auto& b : buttons) b->removeFromSuperview();
        stopObservingButtons();
        setNeedsLayout();
    }
    void stopObservingButtons();

private:
    int selectedIndex_ = -1;
    bool hasFixedButtonWidth_ = false;
    float minButtonWidth_ = 0, buttonMargin_ = 0;
    std::weak_ptr<platform::Object> delegate_;
};

class XKButtonBar : public XKButtonRowView {
    PLATFORM_CLASS(XKButtonBar)
public:
    static std::shared_ptr<XKButtonBar> create() { return make<XKButtonBar>(); }
    using XKButtonRowView::XKButtonRowView;

    const std::vector<std::shared_ptr<XKButton>>& buttons() const { return buttons_; }
    void addButton(std::shared_ptr<XKButton> button);
    void removeButton(const std::shared_ptr<XKButton>& button);
    void removeAllButtons();
    // Enables every button, then disables the one at the index when there is one.
    void setSelectedIndex(int index) override;

protected:
    // Only the visible ones.
    std::vector<XKButton*> laidOutButtons() const override;

private:
    std::vector<std::shared_ptr<XKButton>> buttons_;
};

class XKSortingButton;

class XKSortingButtonDelegate {
public:
    virtual ~XKSortingButtonDelegate() = default;
    virtual void sortDataForSortingButton(XKSortingButton& button, bool ascending) = 0;
};

class XKSortingButton : public XKButton {
    PLATFORM_CLASS(XKSortingButton)
public:
    enum SortingState { Unsorted = 0, Descending = 1, Ascending = 2 };

    static std::shared_ptr<XKSortingButton> create() { return make<XKSortingButton>(); }
    explicit XKSortingButton(const Rect& frame = {});

    int sortingButtonState() const { return sortingState_; }
    // Shows no arrow, the down arrow or the up arrow; any other state is an error (no arrow).
    void setSortingButtonState(int state);
    // 0 or 2 become 1 and 1 becomes 2, then the delegate sorts (ascending for 2).
    static void setNewSortingButtonStateForSortingButton(XKSortingButton& button);

    const std::shared_ptr<XKImageView>& sortingArrowImageView() const { return arrowView_; }
    void setSortingArrowImageView(std::shared_ptr<XKImageView> view);
    const std::shared_ptr<XKImage>& sortingArrowUpImage() const { return upImage_; }
    void setSortingArrowUpImage(std::shared_ptr<XKImage> image);
    std::shared_ptr<XKImage> sortingArrowDownImage;

    std::shared_ptr<XKSortingButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<XKSortingButtonDelegate>& delegate) { delegate_ = delegate; }

protected:
    void frameOrTransformDidChange(platform::Size oldSize, bool transformChanged) override;

private:
    // Right-aligned 5 points from the right edge, centred vertically, at the up arrow's size.
    void placeArrow();
    int sortingState_ = Unsorted;
    std::shared_ptr<XKImageView> arrowView_;
    std::shared_ptr<XKImage> upImage_;
    std::weak_ptr<XKSortingButtonDelegate> delegate_;
};

class XKSortingButtonBar : public XKButtonRowView {
    PLATFORM_CLASS(XKSortingButtonBar)
public:
    static std::shared_ptr<XKSortingButtonBar> create() { return make<XKSortingButtonBar>(); }
    using XKButtonRowView::XKButtonRowView;

    const std::vector<std::shared_ptr<XKSortingButton>>& buttonsArray() const { return buttons_; }
    void addButton(std::shared_ptr<XKSortingButton> button);
    // The selected index stays as it was.
    void removeAllButtons();
    // Advances and selects the button at the index; every other button is unselected, unsorted.
    // Layout applies it again, which advances the selected button once more.
    void setSelectedIndex(int index) override;

protected:
    std::vector<XKButton*> laidOutButtons() const override;

private:
    std::vector<std::shared_ptr<XKSortingButton>> buttons_;
};
