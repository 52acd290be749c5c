#include "cli/actions.h"
#include "log/log.h"

namespace movra::cli {

void RunInit() { log::Fatal("init is not available in this build"); }

}  // namespace movra::cli
