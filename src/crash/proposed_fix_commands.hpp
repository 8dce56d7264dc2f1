#pragma once
// The reader of the fix commands inside an analysis answer, until the full fix-command records
// take its place: it checks only that each command is an object tagged by a text "op", and
// writes it back with "op" first.

#include "crash/remote_analysis.hpp"

namespace ruvo::crash {

FixCommandCodec op_tagged_command_codec();

}  // namespace ruvo::crash
