#pragma once

// Objects, events and ownership. A component belongs to the owner it was created with, and the
// owner frees it. Destroying an owner first marks it and everything it owns as being destroyed,
// so that no event of theirs reaches a handler while the rest is taken down.
//
// The types keep it so: a component's constructor takes a TOwner, and only an owner makes a
// TOwner that names itself, in TComponent::Create. So a component given an owner is always one
// that owner holds, and nothing else can free it; one made without an owner (nullptr) belongs to
// whoever made it.

#include "Object.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComponent;

// The owner a component is being made for, or none. Written nullptr for none, and read as the
// owner's pointer, so a constructor uses it as it would a pointer.
class TOwner {
public:
    TOwner(std::nullptr_t) {}
    operator TComponent*() const { return owner_; }

private:
    friend class TComponent;
    explicit TOwner(TComponent& AOwner) : owner_(&AOwner) {}

    TComponent* owner_ = nullptr;
};

class TComponent : public TObject {
public:
    explicit TComponent(TOwner AOwner);
    ~TComponent() override;

    // Creates a T owned by AOwner, which frees it; returns a pointer for use, not ownership.
    template <class T, class... Args>
    static T* Create(TComponent& AOwner, Args&&... args) {
        auto component = std::make_unique<T>(TOwner(AOwner), std::forward<Args>(args)...);
        T* created = component.get();
        AOwner.Adopt(std::move(component));
        return created;
    }

    // Makes a component for this owner, as a class registered by name does (see Layout.h).
    using TFactory = std::function<std::unique_ptr<TComponent>(TOwner AOwner)>;
    // Creates a component with Factory, which this component then owns and frees; returns it
    // for use. Throws std::logic_error when the factory made it for no owner or another one.
    TComponent* CreateComponent(const TFactory& Factory);

    const std::string& Name() const { return name_; }
    void SetName(std::string AName) { name_ = std::move(AName); }

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int Index) const;
    // The owned component called Name; null when there is none, or Name is empty.
    TComponent* FindComponent(const std::string& Name) const;

    // True from the moment this component or one of its owners began to be destroyed.
    bool Destroying() const { return destroying_; }

    // True while this component or one of its owners is being loaded (see TLoading): until the
    // whole is built, a handler could find its fields still empty.
    bool Loading() const;

    // Frees a component through its owner. Does nothing for a component without an owner.
    void Free();

protected:
    // Marks this component and everything it owns as being destroyed.
    void BeginDestroy();

    // Told, on its owner and on every other component that owner holds, just before Component
    // is destroyed: whatever keeps a pointer to it lets go of it here, before a new component
    // can be made at the same address.
    virtual void ComponentFreeing(TComponent& /*Component*/) {}

    // Told, on its owner, that the user closed Component (a form's window), so that an owner
    // whose work ends with it learns of it without the component knowing that owner's class.
    virtual void ComponentClosed(TComponent& /*Component*/) {}
    // Tells this component's owner, if any, that the user closed this component.
    void NotifyClosed();

    // Frees the owned components that `which` selects (all when it is empty), newest first.
    void DestroyComponents(const std::function<bool(const TComponent&)>& which = {});

    // Raises Event with this component as the sender, unless it is unassigned or this
    // component is being loaded or destroyed.
    void DoEvent(const TNotifyEvent& Event);

    // Told, on a loaded component and on everything it owns, once the whole has been loaded
    // (see TLoading::Done), before any handler can run: work that the load's intermediate
    // states would only have wasted is done here, once.
    virtual void Loaded() {}

private:
    friend class TLoading;
    void TellLoaded();

    // Takes Component, made for this owner, over as one it owns and frees.
    void Adopt(std::unique_ptr<TComponent> Component);
    void NotifyFreeing(TComponent& Component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<std::unique_ptr<TComponent>> components_;
    bool destroying_ = false;
    bool loading_ = false;
};
