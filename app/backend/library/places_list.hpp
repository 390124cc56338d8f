#pragma once
// What the runner asks of the library: the places the library holds.
#include <QStringList>

class PlacesList {
public:
    virtual QStringList libraryPlaces() const = 0;

protected:
    ~PlacesList() = default;
};
