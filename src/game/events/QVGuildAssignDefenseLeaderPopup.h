#pragma once
// The choice of an alliance's defense leaders for the guild war: every member with a check box,
// exactly as many ticked as the cap requires, sent as the members to promote and to demote.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/commands/QVEventCommands.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class QVCheckbox;
class QVGuildMember;
class QVGuildAssignDefenseLeaderPopup;
class XKLabel;

namespace qvdefenseleaders {
inline constexpr const char* kSelectToMax = "USER_SELECT_TO_MAX";
inline constexpr const char* kDeselectWhenMax = "USER_DESELECT_WHEN_MAX";
// A member's player id as the server's 64-bit number; none unless the whole text is a decimal
// integer in range (such a member can be neither ticked nor sent).
std::optional<std::int64_t> playerIdNumber(const std::string& playerId);
// By rank order, then by name.
std::vector<std::shared_ptr<QVGuildMember>> sortedMembers(std::vector<std::shared_ptr<QVGuildMember>> members);
}  // namespace qvdefenseleaders

class QVGuildAssignDefenseLeaderCell : public QVTableViewCell {
    PLATFORM_CLASS(QVGuildAssignDefenseLeaderCell)
public:
    // Registered for the cap notifications until it dies.
    static std::shared_ptr<QVGuildAssignDefenseLeaderCell> create(const std::string& reuseIdentifier);
    static std::shared_ptr<QVGuildAssignDefenseLeaderCell> create() { return create(""); }
    using QVTableViewCell::QVTableViewCell;
    ~QVGuildAssignDefenseLeaderCell() override;

    void setupCellWithGuildMember(const std::shared_ptr<QVGuildMember>& member);
    // Called after the box has toggled itself.
    void didTapCheckButton();
    void changeCheckBoxToEnabled();
    void changeCheckBoxToDisabled();

    std::shared_ptr<QVGuildMember> guildMember;
    std::shared_ptr<XKLabel> memberNameLabel;
    std::shared_ptr<QVCheckbox> checkbox;
    std::weak_ptr<QVGuildAssignDefenseLeaderPopup> parent;

private:
    bool selectable() const;
};

class QVGuildAssignDefenseLeaderPopup : public XKDialog,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate,
                                        public QVGuildAssignDefenseLeadersCommandProtocol {
    PLATFORM_CLASS(QVGuildAssignDefenseLeaderPopup)
public:
    static constexpr const char* kCellIdentifier = "assignDefefenseLeaderCellIdentifier";
    static constexpr const char* kTooManyLeaders = "ATTEMPT_TO_DEMOTE_TOO_MANY_LEADERS";
    static std::shared_ptr<QVGuildAssignDefenseLeaderPopup> create() { return platform::makeObject<QVGuildAssignDefenseLeaderPopup>(); }
    static std::shared_ptr<QVGuildAssignDefenseLeaderPopup> initWithMembers(std::vector<std::shared_ptr<QVGuildMember>> members);
    std::shared_ptr<QVGuildAssignDefenseLeaderPopup> debugCloneDialog() const { return initWithMembers(members); }
    ~QVGuildAssignDefenseLeaderPopup() override;
    // The cap of leaders (the shared game property).
    static std::int32_t maxDefenseLeaders();

    void showNormalView();
    void showWarningView();
    void userSelectCheckButtonForMember(const std::shared_ptr<QVGuildMember>& member);
    void userDeselectCheckButtonForMember(const std::shared_ptr<QVGuildMember>& member);
    std::size_t selectedDefenseLeadersCount() const { return curPromoteMembers.size(); }
    bool isMemberDefenseLeader(const std::shared_ptr<QVGuildMember>& member) const;
    void didTapConfirmButton();

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(members.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView& table, platform::ui::IndexPath) override;
    std::optional<bool> shouldHighlightRow(platform::ui::TableView&, platform::ui::IndexPath) override { return false; }

    std::set<std::int64_t> originalPromoteMembers;
    std::set<std::int64_t> curPromoteMembers;
    std::shared_ptr<XKLabel> normalHintLabel, warningLabel, warningHintLabel, tableHintLabel;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<QVButton> confirmButton;
    std::vector<std::shared_ptr<QVGuildMember>> members;

protected:
    void viewDidLoad() override;
};

// Registers the popup and its cell.
void qvRegisterDefenseLeaderPopup();
