#pragma once

#include "Component.h"

// Marks a component as being loaded for as long as it lives: no event of the component or of
// anything it owns reaches a handler meanwhile. Whoever fills a component from a description
// holds one while it does.
class TLoading {
public:
    explicit TLoading(TComponent& Component) : component_(Component), was_(Component.loading_) {
        component_.loading_ = true;
    }
    ~TLoading() { component_.loading_ = was_; }
    TLoading(const TLoading&) = delete;
    TLoading& operator=(const TLoading&) = delete;

private:
    TComponent& component_;
    bool was_;
};
