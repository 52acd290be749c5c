#include "cli/actions.h"
#include "log/log.h"

namespace movra::cli {

void RunSearchMutualFund(bool) { log::Fatal("search is not available in this build"); }
void RunSearchNPS(bool) { log::Fatal("search is not available in this build"); }

}  // namespace movra::cli
