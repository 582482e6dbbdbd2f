#pragma once

#include "Component.h"
#include "Published.h"

#include <functional>

// What a property setter may ask of the reading it is part of.
class TReadingContext {
public:
    // The object the description fills (a form): a property naming another object finds it
    // among the components this one owns.
    virtual TComponent& Root() const = 0;
    // The handlers the root publishes, for an event property.
    virtual const TPublished& Published() const = 0;
    // Runs Resolve once every object of the description has been read, for a property that
    // names an object which may come later. An ELayoutValue it throws is reported at the
    // property's line, as a setter's is.
    virtual void AfterReading(std::function<void()> Resolve) = 0;

protected:
    ~TReadingContext() = default;
};
