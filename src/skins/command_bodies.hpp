/*
 * Pairs each skin command's name with the function that answers it, in one compile-time tuple, so
 * the set of commands and their order are fixed at build time.
 */
#pragma once
// The skin subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <tuple>

#include "core/command_body.hpp"
#include "skins/cape_selection.hpp"
#include "skins/player_search.hpp"
#include "skins/skin_creator.hpp"
#include "skins/skin_editor_state.hpp"
#include "skins/skin_head_lookup.hpp"
#include "skins/skin_wearing.hpp"

namespace ruvo::skins {

// A tuple because the functions differ in signature, which an array of one element type could not
// hold directly. The quoted name, not the function's own name, identifies the command.
inline constexpr auto command_bodies = std::tuple{
    core::command_body("get_skin_editor_state", &get_skin_editor_state),
    core::command_body("upload_skin", &upload_skin),
    core::command_body("apply_skin", &apply_skin),
    core::command_body("save_skin_only", &save_skin_only),
    core::command_body("apply_cape", &apply_cape),
    core::command_body("save_created_skin", &save_created_skin),
    // Decodes and writes a file: blocking work.
    core::blocking_command_body("export_created_skin", &export_created_skin),
    core::command_body("rename_saved_skin", &rename_saved_skin),
    core::command_body("remove_saved_skin", &remove_saved_skin),
    core::command_body("search_player", &search_player),
    core::command_body("get_skin_head", &get_skin_head),
};

}  // namespace ruvo::skins
