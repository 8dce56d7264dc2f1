#pragma once
// The reader of the fix commands inside an analysis answer: each is read as a CrashFixCommand,
// so the player is offered only commands the executor knows, and written back in its compact
// form ("op" first, then the fields in declared order).

#include "crash/remote_analysis.hpp"

namespace ruvo::crash {

FixCommandCodec op_tagged_command_codec();

}  // namespace ruvo::crash
