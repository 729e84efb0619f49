#pragma once
// Opening an item the player holds, from a cell that shows one: a crate through its menu, a
// resource pack, a buff or a consumable through its command, with the cell as the delegate of each.
#include <functional>
#include <memory>

#include "platform/Object.h"

class QVItem;
class QVItemStaticObject;
class XKDialog;

// Opens `held` as its row says: answers the crate's menu when one opened; for the other kinds
// `sending` runs just before the command goes, since its reply may come at once.
std::shared_ptr<XKDialog> qvOpenHeldItem(const QVItemStaticObject& row, const std::shared_ptr<QVItem>& held,
                                         const std::shared_ptr<platform::Object>& cell, const std::function<void()>& sending);
