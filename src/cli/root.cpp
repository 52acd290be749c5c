#include "cli/root.h"

namespace movra::cli {

int Execute(int, char**) { return 0; }

}  // namespace movra::cli
