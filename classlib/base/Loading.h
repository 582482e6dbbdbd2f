#pragma once

#include "Component.h"

// Marks a component as being loaded for as long as it lives: no event of the component or of
// anything it owns reaches a handler meanwhile. Whoever fills a component from a description
// holds one while it does, and calls Done once the description has been read whole.
class TLoading {
public:
    explicit TLoading(TComponent& Component) : component_(Component), was_(Component.loading_) {
        component_.loading_ = true;
    }
    ~TLoading() { component_.loading_ = was_; }

    // Ends the load and tells the component and everything it owns that it is over (Loaded);
    // a load inside another leaves that to the outer one.
    void Done() {
        component_.loading_ = was_;
        if (!component_.Loading()) {
            component_.TellLoaded();
        }
    }
    TLoading(const TLoading&) = delete;
    TLoading& operator=(const TLoading&) = delete;

private:
    TComponent& component_;
    bool was_;
};
