#include "commands/dispatch.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "commands/binding.hpp"
#include "commands/bound_bodies.hpp"
#include "commands/command_names.hpp"
#include "commands/command_table.hpp"

namespace ruvo::commands {
namespace {

template <std::size_t I>
struct TableRow {
    static constexpr const CommandRow& value = command_table[I];
};

template <std::size_t I>
void run_row(CommandCall& call) {
    constexpr std::size_t body = body_index(command_table[I].name);
    if constexpr (body == no_body) {
        run_unbound(command_table[I], call);
    } else {
        run_bound<TableRow<I>>(std::get<body>(bound_bodies).fn, call);
    }
}

template <std::size_t... I>
constexpr std::array<RowRunner, command_count> make_runners(std::index_sequence<I...>) {
    return {&run_row<I>...};
}

constexpr auto runners = make_runners(std::make_index_sequence<command_count>{});

}  // namespace

bool dispatch_command(CommandCall& call) {
    const auto row = find_command(call.name);
    if (!row) return false;
    run_in_form(command_table[*row].runs_on, runners[*row], call);
    return true;
}

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace ruvo::commands
