/*
 * Holds each owner's components as unique pointers it frees, newest first, on its own destruction
 * or through Free. A freed component leaves the list before its owner and siblings hear
 * ComponentFreeing. Destruction marks the whole tree first, which stops DoEvent, and Loading is
 * read up the owner chain.
 */
#include "Component.h"

#include "Exception.h"

#include <algorithm>
#include <stdexcept>

TComponent::TComponent(TOwner AOwner) : owner_(AOwner) {}

TComponent::~TComponent() {
    // Marks the whole tree before freeing anything, so no owned component's event reaches a
    // handler while its siblings go.
    BeginDestroy();
    DestroyComponents();
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount()) {
        throw Exception("component index " + std::to_string(Index) + " is out of range");
    }
    return components_[static_cast<std::size_t>(Index)].get();
}

void TComponent::Free() {
    if (!owner_) {
        return;
    }
    auto& siblings = owner_->components_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const auto& owned) { return owned.get() == this; });
    if (it == siblings.end()) {
        return;
    }
    // Take it out of the list first, so that nothing finds it half-destroyed there.
    std::unique_ptr<TComponent> self = std::move(*it);
    siblings.erase(it);
    // Owner and siblings let go of their pointers before the destructor runs; the component is
    // already out of the list, so it is not told of its own freeing.
    owner_->NotifyFreeing(*self);
    self.reset();
}

void TComponent::NotifyFreeing(TComponent& Component) {
    ComponentFreeing(Component);
    for (const auto& owned : components_) {
        owned->ComponentFreeing(Component);
    }
}

void TComponent::NotifyClosed() {
    if (owner_) {
        owner_->ComponentClosed(*this);
    }
}

TComponent* TComponent::FindComponent(const std::string& Name) const {
    if (Name.empty()) {
        return nullptr;
    }
    for (const auto& owned : components_) {
        if (owned->name_ == Name) {
            return owned.get();
        }
    }
    return nullptr;
}

void TComponent::BeginDestroy() {
    if (destroying_) {
        return;
    }
    destroying_ = true;
    for (const auto& owned : components_) {
        owned->BeginDestroy();
    }
}

void TComponent::DestroyComponents(const std::function<bool(const TComponent&)>& which) {
    // Counts down from the end, newest first; an erase leaves the lower indexes valid, but a
    // destructor that freed siblings can leave i past the end.
    for (std::size_t i = components_.size(); i-- > 0;) {
        if (i >= components_.size()) {
            continue; // a destructor freed more than itself
        }
        if (which && !which(*components_[i])) {
            continue;
        }
        std::unique_ptr<TComponent> owned = std::move(components_[i]);
        components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
        NotifyFreeing(*owned);
        owned.reset();
    }
}

void TComponent::TellLoaded() {
    Loaded();
    for (const auto& component : components_) {
        component->TellLoaded();
    }
}

bool TComponent::Loading() const {
    // Walks up through every owner: a component whose owner is loading counts as loading too.
    for (const TComponent* component = this; component; component = component->owner_) {
        if (component->loading_) {
            return true;
        }
    }
    return false;
}

void TComponent::DoEvent(const TNotifyEvent& Event) {
    if (Event && !destroying_ && !Loading()) {
        Event(this);
    }
}

TComponent* TComponent::CreateComponent(const TFactory& Factory) {
    // TOwner names this component, so Adopt accepts the result only when the factory passed that
    // owner on; one made for nullptr is rejected.
    std::unique_ptr<TComponent> component = Factory(TOwner(*this));
    if (!component) {
        throw std::logic_error("the factory made no component");
    }
    TComponent* created = component.get();
    Adopt(std::move(component));
    return created;
}

void TComponent::Adopt(std::unique_ptr<TComponent> Component) {
    if (Component->owner_ != this) {
        throw std::logic_error("a component is held only by the owner it was made for");
    }
    if (destroying_) {
        throw std::logic_error("cannot add a component to an owner that is being destroyed");
    }
    components_.push_back(std::move(Component));
}
