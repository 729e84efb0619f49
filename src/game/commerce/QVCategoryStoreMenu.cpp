/*
 * Builds the two strings that tie a category to its tab, the action name and the upper-case title,
 * and posts the notification that a list is being dragged.
 */
#include "game/commerce/QVCategoryStoreMenu.h"

#include "game/data/QVItemStaticObject.h"
#include "kit/ui/XKButton.h"
#include "platform/NotificationCenter.h"

std::string qvcategorystore::tabAction(const std::string& category) { return xkStandardizedKey("didTap " + category + " Tab Button:"); }

std::string qvcategorystore::tabTitle(const std::string& category) {
    return platform::uppercaseStringGetter(QVItemStaticObject::getCategoryDisplayName(category));
}

void qvcategorystore::postWillBeginDragging() { platform::NotificationCenter::defaultCenter().post("QVCollectionViewWillBeginDragging"); }
