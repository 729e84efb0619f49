#pragma once
// What the deployed and incoming army tabs share: the case-insensitive name order, the countdown
// bar's fill and whole seconds, the empty text, the info menus and the camera jump of a row.
#include <cstdint>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Object.h"

class QVTableView;
class XKLabel;
namespace platform::ui {
class View;
}

namespace qvreports {

// Case-insensitive (simple Unicode case mapping); -1, 0 or 1.
int compareTextsIgnoringCase(const std::string& a, const std::string& b);
// The elapsed part of a countdown: 1 - left / total, held within [0, 1]; a total that is not above
// 0 (or any not-a-number) counts as done.
float elapsedFraction(double secondsLeft, double total);
// Whole seconds toward zero, saturating; not-a-number gives 0.
std::int64_t wholeSeconds(double seconds);
// Moves the map camera to the hex's plane point, then closes every dialog and resets the HUD stacks.
void jumpToHex(std::int32_t hexX, std::int32_t hexY);

// Sets a label's text only when it changes: setting it lays the label out again.
void setTextIfChanged(const std::shared_ptr<XKLabel>& label, const std::string& text);
// Reloads the table; its empty text shows and bouncing stops while it has no rows.
void reloadRows(QVTableView& table, bool empty);
// The table's configured row height, or the table's own when none is configured.
std::optional<double> configuredRowHeight(const std::shared_ptr<QVTableView>& table);
// The table's empty text, put over the table in the tab's view when it is not placed yet.
void showEmptyTextOver(platform::ui::View& into, const std::shared_ptr<QVTableView>& table);
// Makes the info menu of that class by name, hands it the army through the initializer and shows it.
void openArmyInfoMenu(const std::string& menuClass, const char* initializer, const std::shared_ptr<platform::Object>& army);

}  // namespace qvreports

// Registers the two army tabs, their cells and the army info dialogs by class name.
void qvRegisterReportsArmyTabs();
