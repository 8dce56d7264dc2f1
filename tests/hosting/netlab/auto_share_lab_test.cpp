// Sharing that the automation starts on its own runs the same network check as the front end's
// start: with a service that allows direct connections, the direct listener opens on the PC.

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "direct_ready_lab.hpp"
#include "hosting/network_commands/network_commands.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "scripted_relay_agent.hpp"
#include "server/admin/automation_scheduler.hpp"
#include "server/admin/plans.hpp"
#include "support/runtime_task.hpp"
#include "support/wait_until.hpp"

namespace ruvo::netlab {
namespace {

class AutoShareInLab : public DirectReadyLab {
protected:
    void SetUp() override {
        DirectReadyLab::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        service.on("direct_clear", [](const Json&) { return test::FakeAddressService::ok(Json::object()); });
        // The outside check stays unanswered: the run holds its listener open meanwhile.
        service.hold("direct");
        hosting::set_relay_agent(agent);
        hosting::set_public_sharing_starter(&hosting::start_public_sharing_with_server);
        app->states().manage(automation);
    }
    void TearDown() override {
        if (the_lab() == nullptr) return;
        hosting::set_public_sharing_starter(nullptr);
        hosting::stop_public_sharing(*hosting);
        service.release("direct");
        EXPECT_TRUE(test::wait_until([] { return !direct_listener_open(); }));
        // The run still leads the name back: it ends before the fakes go.
        EXPECT_TRUE(core::wait_for_runtime_idle(test::generous_deadline));
        hosting::set_relay_agent(nullptr);
    }

    server::AutomationScheduler scheduler() {
        server::SchedulerSeams seams;
        seams.clock = server::system_automation_clock();
        return server::AutomationScheduler(app, {automation, server, hosting}, std::move(seams));
    }

    std::shared_ptr<hosting::testing::ScriptedRelayAgent> agent = std::make_shared<hosting::testing::ScriptedRelayAgent>();
    std::shared_ptr<server::AutomationState> automation = std::make_shared<server::AutomationState>();
};

TEST_F(AutoShareInLab, ThePlanToShareAtTheServersStartOpensTheDirectListener) {
    store_setup(managed_setup());
    ASSERT_TRUE(hosting::network::write_network_preference(*app, {"existing", 30000}));
    server::Plans plans;
    plans.auto_share = true;
    ASSERT_TRUE(server::write_plans_json(data_dir() / "servers" / "local" / "ruvo-plans.json", plans));

    auto automation_run = scheduler();
    ASSERT_TRUE(test::run_on_runtime(automation_run.tick()));
    set_running();
    ASSERT_TRUE(test::run_on_runtime(automation_run.tick()));
    ASSERT_TRUE(hosting::is_sharing_active(*hosting)) << "the plan started sharing";

    ASSERT_TRUE(service.wait_until_held("direct")) << "the run reached the outside check";
    EXPECT_TRUE(direct_listener_open());
    EXPECT_EQ(agent->registrations(), 1u) << "the tunnel starts beside it";
}

}  // namespace
}  // namespace ruvo::netlab
