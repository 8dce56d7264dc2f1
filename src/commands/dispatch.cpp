#include "commands/dispatch.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "commands/binding.hpp"
#include "commands/body_lookup.hpp"
#include "commands/bound_bodies.hpp"
#include "commands/command_names.hpp"
#include "commands/command_table.hpp"

namespace ruvo::commands {
namespace {

// Wraps a row in a type, so that run_bound can receive it as a template argument.
template <std::size_t I>
struct TableRow {
    static constexpr const CommandRow& value = command_table[I];
};

template <std::size_t I>
void run_row(CommandCall& call) {
    constexpr BodyPlace place = body_place(command_table[I].name);
    // The branch not taken is discarded, so bound_body is not instantiated for a row without a
    // place.
    if constexpr (!place.found()) {
        run_unbound(command_table[I], call);
    } else {
        run_bound<TableRow<I>>(bound_body<place>().fn, call);
    }
}

template <std::size_t I>
constexpr bool body_blocks() {
    constexpr BodyPlace place = body_place(command_table[I].name);
    if constexpr (!place.found()) {
        return false;
    } else {
        constexpr bool blocking = bound_body<place>().blocking;
        // Evaluated while blocking_bodies is built, so a wrong mark stops the build.
        static_assert(!blocking || command_table[I].runs_on == RunsOn::task, "only a task's body may be marked blocking");
        return blocking;
    }
}

template <std::size_t... I>
constexpr std::array<RowRunner, command_count> make_runners(std::index_sequence<I...>) {
    return {&run_row<I>...};
}

template <std::size_t... I>
constexpr std::array<bool, command_count> make_blocking_marks(std::index_sequence<I...>) {
    return {body_blocks<I>()...};
}

constexpr auto runners = make_runners(std::make_index_sequence<command_count>{});
constexpr auto blocking_bodies = make_blocking_marks(std::make_index_sequence<command_count>{});

}  // namespace

bool dispatch_command(CommandCall& call) {
    const auto row = find_command(call.name);
    if (!row) return false;
    run_in_form(command_table[*row].runs_on, runners[*row], call, blocking_bodies[*row]);
    return true;
}

bool has_bound_body(std::string_view name) { return body_place(name).found(); }

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace ruvo::commands
