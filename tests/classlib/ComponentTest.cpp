#include "Component.h"

#include "Form.h"
#include "Label.h"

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

    TNotifyEvent OnPing;
    std::function<void()> onDestroy;

private:
    std::vector<std::string>* log_;
};

class TLoggingLabel : public TLabel {
public:
    TLoggingLabel(TOwner AOwner, std::vector<std::string>* ALog) : TLabel(AOwner), log_(ALog) {}
    ~TLoggingLabel() override { log_->push_back("label"); }

private:
    std::vector<std::string>* log_;
};

// A component given an owner is one that owner holds: it is made through the owner, never on its
// own with the owner's pointer, so it cannot outlive its owner and be freed a second time.
static_assert(!std::is_constructible_v<TLabel, TComponent*>);
static_assert(!std::is_constructible_v<TLabel, TForm*>);
static_assert(!std::is_constructible_v<TProbe, TComponent*, std::vector<std::string>*>);
static_assert(std::is_constructible_v<TLabel, std::nullptr_t>);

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

TEST(Component, FormBeingDestroyed_FreesControlsBeforeOtherComponents) {
    std::vector<std::string> log;
    {
        TForm form(nullptr, "TForm", "");
        TComponent::Create<TLoggingLabel>(form, &log);
        // Newer than the label, so an owner freeing newest first would free it first.
        TComponent::Create<TProbe>(form, &log);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"label", "probe"}));
}

} // namespace
