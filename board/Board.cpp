#include "board/Board.h"

namespace pidlab {

const char* BoardStatusText(int32_t open_result) {
  return open_result >= 0 ? "Ok!" : "Not ok!";
}

}  // namespace pidlab
