/*
 * Storage for the free lists: one per 8-byte multiple up to max_size.
 */
#include "frame/freelist.hpp"

namespace verodavi::freelist {

List lists[max_size / 8 + 1];

}  // namespace verodavi::freelist
