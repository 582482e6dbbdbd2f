#include "Component.h"

#include "Loading.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A non-visual component that logs its destruction and can raise an event of its own.
class TProbe : public TComponent {
public:
    TProbe(TOwner AOwner, std::vector<std::string>* ALog) : TComponent(AOwner), log_(ALog) {}
    ~TProbe() override {
        if (onDestroy) {
            onDestroy();
        }
        log_->push_back("probe");
    }
    void Ping() { DoEvent(OnPing); }
    // As a form does when the user closes its window.
    void CloseByUser() { NotifyClosed(); }

    TNotifyEvent OnPing;
    std::function<void()> onDestroy;

private:
    std::vector<std::string>* log_;
};

// An owner that logs what it is told of the components it holds.
class TListeningOwner : public TComponent {
public:
    TListeningOwner() : TComponent(nullptr) {}
    std::vector<std::string> heard;

protected:
    void ComponentFreeing(TComponent& Component) override {
        heard.push_back("freeing " + Component.Name());
    }
    void ComponentClosed(TComponent& Component) override {
        heard.push_back("closed " + Component.Name());
    }
};

// A component given an owner is one that owner holds: it is made through the owner, never on its
// own with the owner's pointer, so it cannot outlive its owner and be freed a second time.
static_assert(!std::is_constructible_v<TProbe, TComponent*, std::vector<std::string>*>);

TEST(Component, CreateComponent_HoldsWhatTheFactoryMadeForItAndRefusesTheRest) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    TComponent* made = owner.CreateComponent(
        [&](TOwner AOwner) { return std::make_unique<TProbe>(AOwner, &log); });
    EXPECT_EQ(made->Owner(), &owner);
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), made);

    // Made for no owner, it would be held by one it does not know; not made, there is nothing.
    EXPECT_THROW(
        owner.CreateComponent([&](TOwner) { return std::make_unique<TProbe>(nullptr, &log); }),
        std::logic_error);
    EXPECT_THROW(owner.CreateComponent([](TOwner) { return std::unique_ptr<TComponent>(); }),
                 std::logic_error);
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(log, std::vector<std::string>{"probe"}) << "the refused one is freed at once";
}

TEST(Component, Owner_FreesWhatItOwns) {
    std::vector<std::string> log;
    {
        TComponent owner(nullptr);
        TComponent::Create<TProbe>(owner, &log);
        TComponent::Create<TProbe>(owner, &log);
        EXPECT_EQ(owner.ComponentCount(), 2);
    }
    EXPECT_EQ(log.size(), 2u);
}

TEST(Component, Free_RemovesFromOwnerAndDestroys) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* first = TComponent::Create<TProbe>(owner, &log);
    auto* second = TComponent::Create<TProbe>(owner, &log);
    first->Free();
    EXPECT_EQ(log, std::vector<std::string>{"probe"});
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), second);
}

TEST(Component, OwnerBeingDestroyed_RaisesNoEventOfWhatItOwns) {
    std::vector<std::string> log;
    int pings = 0;
    {
        TComponent owner(nullptr);
        auto* survivor = TComponent::Create<TProbe>(owner, &log);
        survivor->OnPing = [&](TObject*) { ++pings; };
        survivor->Ping();
        ASSERT_EQ(pings, 1);
        // Destroyed first (newest first), it pokes its sibling that is still alive.
        auto* poker = TComponent::Create<TProbe>(owner, &log);
        poker->onDestroy = [&] {
            EXPECT_TRUE(survivor->Destroying());
            survivor->Ping();
        };
    }
    EXPECT_EQ(pings, 1);
}

TEST(Component, Owner_IsToldOfWhatItHoldsBeingClosedAndFreed) {
    std::vector<std::string> log;
    {
        TListeningOwner owner;
        auto* first = TComponent::Create<TProbe>(owner, &log);
        first->SetName("first");
        auto* second = TComponent::Create<TProbe>(owner, &log);
        second->SetName("second");
        TProbe orphan(nullptr, &log);
        orphan.CloseByUser(); // nobody to tell

        second->CloseByUser();
        first->Free();
        EXPECT_EQ(owner.heard, (std::vector<std::string>{"closed second", "freeing first"}));
        EXPECT_EQ(log, std::vector<std::string>{"probe"}) << "told before it is destroyed";
    }
}

TEST(Component, FindComponent_ByNameAmongWhatItOwns) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* unnamed = TComponent::Create<TProbe>(owner, &log);
    auto* named = TComponent::Create<TProbe>(owner, &log);
    named->SetName("Probe1");
    auto* grandchild = TComponent::Create<TProbe>(*named, &log);
    grandchild->SetName("Probe2");

    EXPECT_EQ(owner.FindComponent("Probe1"), named);
    EXPECT_EQ(owner.FindComponent("probe1"), nullptr) << "names are matched exactly";
    EXPECT_EQ(owner.FindComponent("Probe2"), nullptr) << "only what it owns itself";
    EXPECT_EQ(owner.FindComponent(""), nullptr) << "not the unnamed " << unnamed;
}

TEST(Component, WhileLoading_NoEventOfItOrWhatItOwnsReachesAHandler) {
    std::vector<std::string> log;
    int pings = 0;
    TComponent owner(nullptr);
    auto* probe = TComponent::Create<TProbe>(owner, &log);
    probe->OnPing = [&](TObject*) { ++pings; };
    {
        const TLoading loading(owner);
        EXPECT_TRUE(owner.Loading());
        EXPECT_TRUE(probe->Loading());
        probe->Ping();
        {
            const TLoading again(*probe);
            probe->Ping();
        }
        EXPECT_TRUE(probe->Loading()) << "the outer loading still holds";
        probe->Ping();
    }
    EXPECT_FALSE(probe->Loading());
    EXPECT_EQ(pings, 0);
    probe->Ping();
    EXPECT_EQ(pings, 1);
}

} // namespace
