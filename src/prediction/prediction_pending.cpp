/*
 * Defines ClearCache with an empty body, so calling it changes nothing.
 */
#include "prediction/prediction.h"

namespace movra::prediction {

void ClearCache() {}

}  // namespace movra::prediction
