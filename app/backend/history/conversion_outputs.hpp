#pragma once
// What the library asks of the history: the outputs of the recorded conversions.
#include <QStringList>

class ConversionOutputs {
public:
    virtual QStringList conversionOutputs() const = 0;

protected:
    ~ConversionOutputs() = default;
};
