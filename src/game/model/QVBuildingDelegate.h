#pragma once
// What a live building tells those who watch it (its town, its resource patch, views).
#include <memory>

class QVBuilding;

// Every operation is optional.
struct QVBuildingDelegate {
    virtual ~QVBuildingDelegate() = default;
    virtual void buildingChanged(const std::shared_ptr<QVBuilding>& /*building*/) {}
    virtual void buildingDeleted(const std::shared_ptr<QVBuilding>& /*building*/) {}
};
