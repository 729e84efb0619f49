#pragma once
// Registers the town periphery's menus (building store and purchase, resource info) with the class
// registry and the map's menu opener.
void qvRegisterPeripheryMenus();
